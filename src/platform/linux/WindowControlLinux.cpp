#include "platform/WindowControl.h"

#include "platform/ProcessHandle.h"
#include "platform/linux/WindowSession.h"
#include "platform/linux/wayland/WaylandToplevels.h"
#include "platform/linux/x11/XWindowControl.h"

namespace kestrin::platform {
namespace {

// The owner is the process that runs under that PID now, not one that ended before it.
bool StillRunning(const WindowOwner& owner) {
    const ProcessHandle process = ProcessHandle::Open(owner.pid);
    return process && process.StartTime() == owner.startTime && !process.HasExited();
}

}  // namespace

bool ControlWindow(std::uint32_t window, WindowCommand command,
                   const std::optional<WindowOwner>& owner) {
    if (owner && !StillRunning(*owner))
        return false;
    if (const auto compositor = SessionToplevels())
        return compositor->Control(window, command, owner);
    return XControlWindow(window, command,
                          owner ? std::optional<std::uint32_t>(owner->pid) : std::nullopt);
}

bool WindowExists(std::uint32_t window) {
    if (const auto compositor = SessionToplevels())
        return compositor->Exists(window);
    return XWindowExists(window);
}

WindowCommandSupport SupportFor(WindowCommand command) {
    if (const auto compositor = SessionToplevels()) {
        const bool activates =
            command == WindowCommand::SwitchTo || command == WindowCommand::BringToFront;
        if (activates && !compositor->CanActivate())
            return {
                false,
                "This desktop does not let programs bring other programs' windows to the front."};
        return {true, {}};
    }
    if (XDisplayReachable())
        return {true, {}};
    return {false,
            "This desktop does not let programs switch to or arrange other programs' windows."};
}

}  // namespace kestrin::platform
