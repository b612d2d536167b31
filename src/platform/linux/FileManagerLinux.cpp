/*
 * Reveals a file in the desktop's file manager over the session D-Bus, falling back to opening the
 * file's containing folder. ShowInFileManager returns false only when nothing can be tried at all.
 * Otherwise it returns true at once, and a later failure reaches the caller only through refused.
 */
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

void OpenFolder(const QString& folder, const std::function<void(const QString&)>& refused) {
    const QString error = OpenWithDesktop(folder, refused);
    // refused may be an empty std::function, so it is checked before it is called.
    if (!error.isEmpty() && refused)
        refused(error);
}

}  // namespace

bool ShowInFileManager(const QString& path, std::function<void(const QString&)> refused) {
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // When the file is missing or no session bus is reachable, the D-Bus route is skipped and the
    // folder is opened, provided it exists.
    if (!file.exists() || !SessionBusKnown() || !QDBusConnection::sessionBus().isConnected()) {
        if (!QFileInfo(folder).isDir())
            return false;
        OpenFolder(folder, refused);
        return true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();

    // Asked without waiting: the file manager may take its time to start.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    // The lambda captures folder and refused by value because it runs after this function returns.
    // Any error reply makes it open the folder instead.
    CallAsync(bus, call, -1, nullptr, [folder, refused](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            OpenFolder(folder, refused);
    });
    return true;
}

}  // namespace kestrin::platform
