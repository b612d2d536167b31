// The wlroots foreign-toplevel protocol (sway, labwc, Wayfire, Hyprland, river): each
// window's facts come in batches that a done event ends.
#include <wayland-client.h>

#include <algorithm>

#include "platform/linux/wayland/WaylandToplevel.h"
#include "platform/linux/wayland/WaylandToplevels.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace kestrin::platform {
namespace {

// The newest version whose events we know; a newer compositor speaks this one.
constexpr std::uint32_t kVersion = 3;

std::uint32_t StateBit(std::uint32_t value) {
    switch (value) {
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED:
            return kMaximized;
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED:
            return kMinimized;
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED:
            return kActivated;
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN:
            return kFullscreen;
        default:
            return 0;  // a state of a later version
    }
}

}  // namespace

// Each listener runs on the event thread while it holds the lock.
struct WaylandToplevels::WlrEvents {
    static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                            zwlr_foreign_toplevel_handle_v1* proxy) {
        auto* self = static_cast<WaylandToplevels*>(data);
        if (!proxy)
            return;
        Toplevel& toplevel = self->Add();
        toplevel.wlr = proxy;
        zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kToplevel, &toplevel);
    }

    static void Finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        // The compositor stops listing: nothing more will come for any window.
        static_cast<WaylandToplevels*>(data)->EndList();
    }

    static void Title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        static_cast<Toplevel*>(data)->newTitle = title ? title : "";
    }

    static void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        static_cast<Toplevel*>(data)->newAppId = appId ? appId : "";
    }

    static void Output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

    static void States(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* array) {
        std::uint32_t states = 0;
        if (array && array->data) {
            const auto* values = static_cast<const std::uint32_t*>(array->data);
            for (std::size_t i = 0; i < array->size / sizeof(std::uint32_t); ++i)
                states |= StateBit(values[i]);
        }
        static_cast<Toplevel*>(data)->newStates = states;
    }

    static void Parent(void* data, zwlr_foreign_toplevel_handle_v1*,
                       zwlr_foreign_toplevel_handle_v1* parent) {
        static_cast<Toplevel*>(data)->newHasParent = parent != nullptr;
    }

    static void Done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->list->Commit(*toplevel);
    }

    static void Closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->list->Remove(*toplevel);
    }

    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager{NewToplevel, Finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevel{
        Title, AppId, Output, Output, States, Done, Closed, Parent};
};

const wl_interface& WaylandToplevels::WlrInterface() {
    return zwlr_foreign_toplevel_manager_v1_interface;
}

void WaylandToplevels::BindWlr(std::uint32_t name, std::uint32_t version) {
    m_wlrManager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(m_registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                         std::min(version, kVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(m_wlrManager, &WlrEvents::kManager, this);
}

void WaylandToplevels::ReleaseWlr() {
    if (m_wlrManager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_wlrManager);
    m_wlrManager = nullptr;
}

void WaylandToplevels::ReleaseWlr(Toplevel& toplevel) {
    if (toplevel.wlr)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel.wlr);
    toplevel.wlr = nullptr;
}

// The protocol has no raise without focus, so Bring to front activates too.
bool WaylandToplevels::WlrCommand(Toplevel& toplevel, WindowCommand command) {
    zwlr_foreign_toplevel_handle_v1* proxy = toplevel.wlr;
    const bool minimized = (toplevel.states & kMinimized) != 0;
    switch (command) {
        case WindowCommand::Close:
            zwlr_foreign_toplevel_handle_v1_close(proxy);
            return true;
        case WindowCommand::SwitchTo:
        case WindowCommand::BringToFront:
            if (!m_seat)
                return false;
            if (minimized)
                zwlr_foreign_toplevel_handle_v1_unset_minimized(proxy);
            zwlr_foreign_toplevel_handle_v1_activate(proxy, m_seat);
            return true;
        case WindowCommand::Minimize:
            zwlr_foreign_toplevel_handle_v1_set_minimized(proxy);
            return true;
        case WindowCommand::Maximize:
            if (minimized)
                zwlr_foreign_toplevel_handle_v1_unset_minimized(proxy);
            zwlr_foreign_toplevel_handle_v1_set_maximized(proxy);
            return true;
    }
    return false;
}

}  // namespace kestrin::platform
