/*
 * Starts programs detached from this process and opens URLs through a chain of opener programs.
 * LaunchDetached and OpenInBrowser return a message for any failure they see at once, and an empty
 * string otherwise. OpenInBrowser's later failure, once every opener has been tried, reaches
 * refused as the text built by NothingOpened. OpenWithFirstOf hands the commands to an OpenerChain
 * on the heap.
 */
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/Launcher.h"
#include "platform/SessionBus.h"
#include "platform/linux/OpenerChain.h"

namespace kestrin::platform {

QString LaunchDetached(const QString& program, const QStringList& arguments) {
    // A name containing a slash is used as a path as given; any other name is searched for on
    // PATH.
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    // Directories can pass the executable check, so they are rejected separately.
    if (path.isEmpty() || !QFileInfo(path).isExecutable() || QFileInfo(path).isDir()) {
        return QStringLiteral(
                   "Cannot find '%1'. Make sure you typed the name correctly, "
                   "and then try again.")
            .arg(program);
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    // setProcessEnvironment replaces this process's environment with LaunchEnvironment's for the
    // child.
    process.setProcessEnvironment(LaunchEnvironment());
    // The child reads its input from the null device, not from this process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        return QStringLiteral("'%1' could not be started: %2").arg(program, process.errorString());
    }
    return {};
}

void OpenWithFirstOf(std::vector<OpenCommand> commands, std::function<void(OpenOutcome)> done) {
    new OpenerChain(std::move(commands), std::move(done));  // deletes itself when done
}

QString NothingOpened(const QString& target, const QStringList& tried) {
    QString text = QStringLiteral("Nothing opened '%1'. Tried:").arg(target);
    for (const QString& how : tried)
        text += QStringLiteral("\n\u2022 ") + how;
    return text;
}

QString OpenInBrowser(const QString& url, std::function<void(const QString&)> refused) {
    // The desktop's own opener first; the Debian alternatives where it is missing.
    std::vector<OpenCommand> openers;
    // Only openers found on PATH are queued, and they are tried in this order.
    for (const char* opener : {"xdg-open", "sensible-browser", "x-www-browser"}) {
        const QString program = QString::fromLatin1(opener);
        if (!QStandardPaths::findExecutable(program).isEmpty())
            openers.push_back({program, {url}});
    }
    if (openers.empty())
        return QStringLiteral(
            "No web browser is installed: none of xdg-open, sensible-browser "
            "and x-www-browser was found.");
    // url is copied and refused moved into the callback, which runs after this function has
    // returned.
    OpenWithFirstOf(std::move(openers), [url, refused = std::move(refused)](OpenOutcome outcome) {
        if (!outcome.opened && refused)
            refused(NothingOpened(url, outcome.tried));
    });
    return {};
}

}  // namespace kestrin::platform
