#pragma once

#include <memory>

namespace kestrin::platform {

class WaylandToplevels;

// The compositor's window list when the session is a Wayland one whose compositor offers
// it (it lists the X clients' windows too); null otherwise, and then the X display, if
// any, answers for the windows. One list serves the whole program; another is made when
// the session's variables name another display (tests switch displays). The first call
// for a display waits a moment at most for the compositor's answer.
std::shared_ptr<WaylandToplevels> SessionToplevels();

}  // namespace kestrin::platform
