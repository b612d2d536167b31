#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

// What a line typed into "Create new task" asks for.
struct RunTaskCommand {
    enum Kind { kNothing, kProgram, kOpen };
    Kind kind = kNothing;
    QString program;  // kProgram: the program; kOpen: the document, folder or URL
    QStringList arguments;
};

// A web address, an existing folder or an existing non-executable file is
// opened with the desktop; anything else is a program line split into the
// program and its arguments ("..." groups words, """ is a literal quote).
RunTaskCommand ParseRunTaskCommand(const QString& line);

}  // namespace kestrin
