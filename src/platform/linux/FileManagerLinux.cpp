#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "platform/FileManager.h"
#include "platform/Launcher.h"

namespace kestrin::platform {
namespace {

bool OpenFolder(const QString& folder) {
    for (const auto& [program, arguments] :
         {std::pair<QString, QStringList>{QStringLiteral("xdg-open"), {folder}},
          std::pair<QString, QStringList>{QStringLiteral("gio"),
                                          {QStringLiteral("open"), folder}}}) {
        if (!QStandardPaths::findExecutable(program).isEmpty() &&
            LaunchDetached(program, arguments).isEmpty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ShowInFileManager(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!file.exists() || !bus.isConnected())
        return QFileInfo(folder).isDir() && OpenFolder(folder);

    // Asked without waiting: the file manager may take its time to start.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* done) {
                         if (done->isError())
                             OpenFolder(folder);
                         done->deleteLater();
                     });
    return true;
}

}  // namespace kestrin::platform
