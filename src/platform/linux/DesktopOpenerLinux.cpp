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

std::vector<OpenCommand> InstalledOpeners(const QString& target) {
    std::vector<OpenCommand> openers;
    for (OpenCommand opener :
         {OpenCommand{QStringLiteral("xdg-open"), {target}},
          OpenCommand{QStringLiteral("gio"), {QStringLiteral("open"), target}}}) {
        if (!QStandardPaths::findExecutable(opener.program).isEmpty())
            openers.push_back(std::move(opener));
    }
    return openers;
}

bool FileManagerReachable() {
    return SessionBusKnown() && QDBusConnection::sessionBus().isConnected();
}

// A folder is opened; a file is shown selected in its folder.
void OpenWithFileManager(const QFileInfo& file, std::function<void(const QString&)> refused) {
    QDBusConnection bus = QDBusConnection::sessionBus();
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
}

}  // namespace

QString OpenWithDesktop(const QString& target, std::function<void(const QString&)> refused) {
    if (target.isEmpty())
        return QStringLiteral("Nothing to open.");
    const QUrl url = QUrl::fromUserInput(target);
    const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : QString());
    const bool fileManager = file.exists() && FileManagerReachable();
    std::vector<OpenCommand> openers = InstalledOpeners(target);
    if (openers.empty() && !fileManager) {
        return QStringLiteral(
                   "Nothing on this system opens '%1': neither xdg-open nor gio is "
                   "installed, and no file manager answers on the session bus.")
            .arg(target);
    }
    auto tell = [target, refused](QStringList tried) {
        if (refused)
            refused(NothingOpened(target, tried));
    };
    OpenWithFirstOf(std::move(openers), [file, fileManager, tell](OpenOutcome outcome) {
        if (outcome.opened)
            return;
        if (!fileManager) {
            tell(outcome.tried);
            return;
        }
        OpenWithFileManager(file, [tried = outcome.tried, tell](const QString& error) mutable {
            tried << QStringLiteral("the file manager on the session bus: %1")
                         .arg(error.isEmpty() ? QStringLiteral("no answer") : error);
            tell(tried);
        });
    });
    return {};
}

}  // namespace kestrin::platform
