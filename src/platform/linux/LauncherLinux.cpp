#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/Launcher.h"
#include "platform/SessionBus.h"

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
    process.setProcessEnvironment(LaunchEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        return QStringLiteral("'%1' could not be started: %2").arg(program, process.errorString());
    }
    return {};
}

}  // namespace kestrin::platform
