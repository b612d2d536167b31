#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/WindowSystemSetup.h"
#include "platform/linux/wayland/WaylandGlobals.h"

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

}  // namespace

void PrepareWindowSystem() {
    if (std::getenv(kFramesOff) != nullptr || !ToolkitWouldUseWayland())
        return;
    if (CompositorOffers({}, "zxdg_decoration_manager_v1"))
        setenv(kFramesOff, "1", 0);
}

}  // namespace kestrin::platform
