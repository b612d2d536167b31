#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/WindowSystemSetup.h"

namespace kestrin::platform {
namespace {

constexpr const char* kFramesOff = "QT_WAYLAND_DISABLE_WINDOWDECORATION";

// The toolkit takes Wayland when it is asked to, or, asked nothing, when the
// session is one (the same test it makes itself).
bool ToolkitWouldUseWayland() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0')
        return std::string_view(platform).starts_with("wayland");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return (display != nullptr && *display != '\0') ||
           (session != nullptr && std::strcmp(session, "wayland") == 0);
}

void NoteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool*>(data) = true;
}

void IgnoreRemoval(void*, wl_registry*, std::uint32_t) {}

// Whether the compositor offers to draw the frames of the windows.
bool CompositorDrawsFrames() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    bool offered = false;
    static const wl_registry_listener listener{NoteGlobal, IgnoreRemoval};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    // One round trip lists the globals; a compositor that fails it offers nothing.
    if (wl_display_roundtrip(display) < 0)
        offered = false;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}

}  // namespace

void PrepareWindowSystem() {
    if (std::getenv(kFramesOff) != nullptr || !ToolkitWouldUseWayland())
        return;
    if (CompositorDrawsFrames())
        setenv(kFramesOff, "1", 0);
}

}  // namespace kestrin::platform
