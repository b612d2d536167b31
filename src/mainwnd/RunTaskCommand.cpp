#include "mainwnd/RunTaskCommand.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "mainwnd/ShellWords.h"

namespace kestrin {
namespace {

// A folder or a file that is not a program: opened, not run.
bool IsDocument(const QString& path) {
    const QFileInfo file(path);
    return file.exists() && (file.isDir() || !file.isExecutable());
}

}  // namespace

RunTaskCommand ParseRunTaskCommand(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(text).hasMatch() && !QFileInfo::exists(text)) {
        return {RunTaskCommand::kOpen, text, {}, {}};
    }
    if (IsDocument(text))
        return {RunTaskCommand::kOpen, QFileInfo(text).absoluteFilePath(), {}, {}};
    ShellWords split = SplitShellWords(text);
    if (!split.error.isEmpty())
        return {RunTaskCommand::kInvalid, {}, {}, split.error};
    if (split.words.isEmpty())
        return {};
    // A quoted path, as Browse writes it.
    if (split.words.size() == 1 && IsDocument(split.words.front())) {
        return {RunTaskCommand::kOpen, QFileInfo(split.words.front()).absoluteFilePath(), {}, {}};
    }
    const QString program = split.words.takeFirst();
    if (program.isEmpty()) {
        return {RunTaskCommand::kInvalid, {}, {}, QStringLiteral("The program name is empty.")};
    }
    return {RunTaskCommand::kProgram, program, split.words, {}};
}

}  // namespace kestrin
