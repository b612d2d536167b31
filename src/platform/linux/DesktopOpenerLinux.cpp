#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "platform/DesktopOpener.h"
#include "platform/Launcher.h"
#include "platform/SessionBus.h"
#include "platform/linux/DBusAsync.h"

namespace kestrin::platform {
namespace {

bool OpenWithProgram(const QString& target) {
    const std::pair<QString, QStringList> openers[] = {
        {QStringLiteral("xdg-open"), {target}},
        {QStringLiteral("gio"), {QStringLiteral("open"), target}},
    };
    for (const auto& [program, arguments] : openers) {
        if (!QStandardPaths::findExecutable(program).isEmpty() &&
            LaunchDetached(program, arguments).isEmpty()) {
            return true;
        }
    }
    return false;
}

// A folder is opened; a file is shown selected in its folder.
bool OpenWithFileManager(const QFileInfo& file, std::function<void(const QString&)> refused) {
    if (!SessionBusKnown())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        file.isDir() ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    // Not waited for: the file manager may take its time to start.
    CallAsync(bus, call, -1, nullptr, [refused = std::move(refused)](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage && refused)
            refused(reply.errorMessage());
    });
    return true;
}

}  // namespace

QString OpenWithDesktop(const QString& target, std::function<void(const QString&)> refused) {
    if (target.isEmpty())
        return QStringLiteral("Nothing to open.");
    if (OpenWithProgram(target))
        return {};
    const QUrl url = QUrl::fromUserInput(target);
    const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : QString());
    if (file.exists() && OpenWithFileManager(file, std::move(refused)))
        return {};
    return QStringLiteral(
               "Nothing on this system opens '%1': neither xdg-open nor gio is "
               "installed, and no file manager answers on the session bus.")
        .arg(target);
}

}  // namespace kestrin::platform
