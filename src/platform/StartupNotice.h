#pragma once

#include <QByteArray>

namespace kestrin::platform {

// Tells the launcher that the start it announced with this token is over, so
// the desktop stops showing it as starting. For a start that opens no window
// of its own; a window that appears ends the notice by itself.
void EndStartupNotice(const QByteArray& token);

}  // namespace kestrin::platform
