#include "platform/WindowSnapshotter.h"

#include <mutex>

#include "platform/linux/WindowSession.h"
#include "platform/linux/wayland/WaylandToplevels.h"
#include "platform/linux/x11/XWindowList.h"

namespace kestrin::platform {

struct WindowSnapshotter::Backends {
    explicit Backends(std::string display)
        : sessionDisplay(display.empty()), x(std::move(display)) {}

    const bool sessionDisplay;  // else only the named X display answers
    std::mutex mutex;
    XWindowList x;
};

WindowSnapshotter::WindowSnapshotter(std::string display)
    : m_backends(std::make_unique<Backends>(std::move(display))) {}

WindowSnapshotter::~WindowSnapshotter() = default;

std::vector<TopLevelWindow> WindowSnapshotter::Snapshot() {
    if (m_backends->sessionDisplay) {
        if (const auto compositor = SessionToplevels())
            return compositor->Snapshot();
    }
    const std::lock_guard lock(m_backends->mutex);
    return m_backends->x.Snapshot();
}

void WindowSnapshotter::PingWindows(bool on) {
    const std::lock_guard lock(m_backends->mutex);
    m_backends->x.PingWindows(on);
}

GuiResources WindowSnapshotter::ResourceCounts(std::uint32_t pid) {
    return ResourceCounts(std::span(&pid, 1)).front();
}

// Only an X server counts its clients' objects; under a compositor that is its X
// server, for the X clients among its programs.
std::vector<GuiResources> WindowSnapshotter::ResourceCounts(std::span<const std::uint32_t> pids) {
    const std::lock_guard lock(m_backends->mutex);
    return m_backends->x.ResourceCounts(pids);
}

}  // namespace kestrin::platform
