#pragma once

#include <QString>

#include "platform/Sessions.h"

namespace kestrin {

// "Active", "Disconnected" or "Locked". A session that is not in the foreground of its
// seat, or whose remote client left, is disconnected whether or not it is locked.
QString SessionStatusText(const platform::SessionInfo& session);

// The name cell of a user row: "name (N)" with the number of the user's processes.
QString UserRowName(const QString& userName, int processCount);

}  // namespace kestrin
