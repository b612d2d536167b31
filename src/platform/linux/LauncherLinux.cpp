#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/Launcher.h"

namespace kestrin::platform {

QString LaunchDetached(const QString& program, const QStringList& arguments) {
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable() || QFileInfo(path).isDir()) {
        return QStringLiteral(
                   "Cannot find '%1'. Make sure you typed the name correctly, "
                   "and then try again.")
            .arg(program);
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        return QStringLiteral("'%1' could not be started: %2").arg(program, process.errorString());
    }
    return {};
}

QString OpenInBrowser(const QString& url) {
    // The desktop's own opener first; the Debian alternatives where it is missing.
    for (const char* opener : {"xdg-open", "sensible-browser", "x-www-browser"}) {
        const QString program = QString::fromLatin1(opener);
        if (!QStandardPaths::findExecutable(program).isEmpty())
            return LaunchDetached(program, {url});
    }
    return QStringLiteral("No web browser is installed.");
}

}  // namespace kestrin::platform
