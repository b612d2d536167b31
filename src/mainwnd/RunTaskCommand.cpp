#include "mainwnd/RunTaskCommand.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace kestrin {

RunTaskCommand ParseRunTaskCommand(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(text).hasMatch() && !QFileInfo::exists(text)) {
        return {RunTaskCommand::kOpen, text, {}};
    }
    const QFileInfo whole(text);
    if (whole.exists() && (whole.isDir() || !whole.isExecutable())) {
        return {RunTaskCommand::kOpen, whole.absoluteFilePath(), {}};
    }
    QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return {};
    const QString program = words.takeFirst();
    return {RunTaskCommand::kProgram, program, words};
}

}  // namespace kestrin
