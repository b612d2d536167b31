#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

// What a line typed into "Create new task" asks for.
struct RunTaskCommand {
    enum Kind { kNothing, kProgram, kOpen, kInvalid };
    Kind kind = kNothing;
    QString program;  // kProgram: the program; kOpen: the document, folder or URL
    QStringList arguments;
    QString error;  // kInvalid: why the line cannot be run
};

// A web address, an existing folder or an existing non-executable file is
// opened with the desktop; anything else is a program line cut into the
// program and its arguments with a shell's quoting (SplitShellWords).
RunTaskCommand ParseRunTaskCommand(const QString& line);

}  // namespace kestrin
