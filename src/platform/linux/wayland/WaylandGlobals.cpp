#include "platform/linux/wayland/WaylandGlobals.h"

#include <wayland-client.h>

namespace kestrin::platform {
namespace {

struct Search {
    std::string_view interface;
    bool found = false;
};

void NoteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto* search = static_cast<Search*>(data);
    if (interface != nullptr && search->interface == interface)
        search->found = true;
}

void IgnoreRemoval(void*, wl_registry*, std::uint32_t) {}

}  // namespace

bool CompositorOffers(const std::string& socket, std::string_view interface) {
    wl_display* display = wl_display_connect(socket.empty() ? nullptr : socket.c_str());
    if (display == nullptr)
        return false;
    Search search{interface};
    static const wl_registry_listener listener{NoteGlobal, IgnoreRemoval};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &search);
    // One round trip lists the globals; a compositor that fails it offers nothing.
    if (wl_display_roundtrip(display) < 0)
        search.found = false;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return search.found;
}

}  // namespace kestrin::platform
