#include "users/UserTexts.h"

namespace kestrin {

QString SessionStatusText(const platform::SessionInfo& session) {
    // The user has left; what still runs of the session is on its way out.
    if (session.closing)
        return QStringLiteral("Signed off");
    if (!session.active)
        return QStringLiteral("Disconnected");
    return session.locked ? QStringLiteral("Locked") : QStringLiteral("Active");
}

QString UserRowName(const QString& userName, int processCount) {
    return QStringLiteral("%1 (%2)").arg(userName).arg(processCount);
}

}  // namespace kestrin
