#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

#include "platform/DesktopOpener.h"
#include "platform/FileManager.h"
#include "platform/SessionBus.h"
#include "platform/linux/DBusAsync.h"

namespace kestrin::platform {
namespace {

bool OpenFolder(const QString& folder) {
    return OpenWithDesktop(folder).isEmpty();
}

}  // namespace

bool ShowInFileManager(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!file.exists() || !SessionBusKnown() || !QDBusConnection::sessionBus().isConnected())
        return QFileInfo(folder).isDir() && OpenFolder(folder);
    QDBusConnection bus = QDBusConnection::sessionBus();

    // Asked without waiting: the file manager may take its time to start.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    CallAsync(bus, call, -1, nullptr, [folder](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            OpenFolder(folder);
    });
    return true;
}

}  // namespace kestrin::platform
