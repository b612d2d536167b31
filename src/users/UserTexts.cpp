#include "users/UserTexts.h"

namespace kestrin {

QString SessionStatusText(const platform::SessionInfo& session) {
    if (!session.active)
        return QStringLiteral("Disconnected");
    return session.locked ? QStringLiteral("Locked") : QStringLiteral("Active");
}

QString UserRowName(const QString& userName, int processCount) {
    return QStringLiteral("%1 (%2)").arg(userName).arg(processCount);
}

}  // namespace kestrin
