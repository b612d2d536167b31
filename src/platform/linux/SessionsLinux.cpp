#include <QDBusConnection>

#include "platform/Sessions.h"
#include "platform/linux/LogindSessions.h"

namespace kestrin::platform {

std::unique_ptr<SessionSource> CreateSessionSource(const SysPaths& paths) {
    // The system bus is reached off the user-interface thread, so the source starts
    // without a connection.
    return std::make_unique<LogindSessions>(QDBusConnection(QString()), true, paths);
}

}  // namespace kestrin::platform
