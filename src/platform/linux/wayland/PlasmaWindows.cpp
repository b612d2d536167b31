// KDE Plasma's window-management protocol: each window's facts come one event at a time,
// its first ones ended by initial_state (version 4 on), and it names the window's PID.
#include <wayland-client.h>

#include <algorithm>

#include "plasma-window-management-client-protocol.h"
#include "platform/linux/wayland/WaylandToplevel.h"
#include "platform/linux/wayland/WaylandToplevels.h"

namespace kestrin::platform {
namespace {

// The newest version whose events we know; a newer compositor speaks this one.
constexpr std::uint32_t kVersion = 16;
constexpr std::uint32_t kInitialStateSince = 4;
constexpr std::uint32_t kDestroySince = 4;
constexpr std::uint32_t kResizableSince = 3;

std::uint32_t States(std::uint32_t flags, std::uint32_t version) {
    std::uint32_t states = 0;
    if (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE)
        states |= kActivated;
    if (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED)
        states |= kMinimized;
    if (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED)
        states |= kMaximized;
    if (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN)
        states |= kFullscreen;
    if (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR)
        states |= kOffTaskbar;
    // Before version 3 the compositor does not say, and any window counts as resizable.
    if (version >= kResizableSince && !(flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_RESIZABLE))
        states |= kFixedSize;
    return states;
}

}  // namespace

// Each listener runs on the event thread while it holds the lock.
struct WaylandToplevels::PlasmaEvents {
    static WaylandToplevels* Self(void* data) { return static_cast<WaylandToplevels*>(data); }

    // A change counts at once once the window's first facts have come.
    static void Changed(Toplevel& toplevel) {
        WaylandToplevels* self = toplevel.list;
        if (toplevel.announced || self->m_plasmaVersion < kInitialStateSince)
            self->Commit(toplevel);
    }

    static void Track(WaylandToplevels* self, std::uint32_t id, org_kde_plasma_window* proxy) {
        if (!proxy)
            return;
        Toplevel& toplevel = self->Add();
        toplevel.plasma = proxy;
        org_kde_plasma_window_add_listener(proxy, &kWindow, &toplevel);
        self->m_plasmaIds.insert(id);
    }

    static void Window(void* data, org_kde_plasma_window_management* manager, std::uint32_t id) {
        WaylandToplevels* self = Self(data);
        if (!self->m_plasmaIds.contains(id))
            Track(self, id, org_kde_plasma_window_management_get_window(manager, id));
    }

    static void WindowWithUuid(void* data, org_kde_plasma_window_management* manager,
                               std::uint32_t id, const char* uuid) {
        WaylandToplevels* self = Self(data);
        if (uuid && !self->m_plasmaIds.contains(id))
            Track(self, id, org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
    }

    static void ShowDesktop(void*, org_kde_plasma_window_management*, std::uint32_t) {}
    static void Stacking(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void StackingUuids(void*, org_kde_plasma_window_management*, const char*) {}

    static void Title(void* data, org_kde_plasma_window*, const char* title) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->newTitle = title ? title : "";
        Changed(*toplevel);
    }

    static void AppId(void* data, org_kde_plasma_window*, const char* appId) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->newAppId = appId ? appId : "";
        Changed(*toplevel);
    }

    static void State(void* data, org_kde_plasma_window*, std::uint32_t flags) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->newStates = States(flags, toplevel->list->m_plasmaVersion);
        Changed(*toplevel);
    }

    static void Pid(void* data, org_kde_plasma_window*, std::uint32_t pid) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->newPid = pid;
        Changed(*toplevel);
    }

    static void Parent(void* data, org_kde_plasma_window*, org_kde_plasma_window* parent) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->newHasParent = parent != nullptr;
        Changed(*toplevel);
    }

    static void InitialState(void* data, org_kde_plasma_window*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->list->Commit(*toplevel);
    }

    static void Unmapped(void* data, org_kde_plasma_window*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->list->Remove(*toplevel);
    }

    // Facts the list does not keep.
    static void Ignore(void*, org_kde_plasma_window*) {}
    static void IgnoreNumber(void*, org_kde_plasma_window*, std::int32_t) {}
    static void IgnoreText(void*, org_kde_plasma_window*, const char*) {}
    static void IgnoreTexts(void*, org_kde_plasma_window*, const char*, const char*) {}
    static void IgnoreGeometry(void*, org_kde_plasma_window*, std::int32_t, std::int32_t,
                               std::uint32_t, std::uint32_t) {}

    static constexpr org_kde_plasma_window_management_listener kManager{
        ShowDesktop, Window, Stacking, StackingUuids, WindowWithUuid};
    static constexpr org_kde_plasma_window_listener kWindow{
        Title,        AppId,       State,          IgnoreNumber, IgnoreText, Unmapped,
        InitialState, Parent,      IgnoreGeometry, Ignore,       Pid,        IgnoreText,
        IgnoreText,   IgnoreTexts, IgnoreText,     IgnoreText,   IgnoreText};
};

const wl_interface& WaylandToplevels::PlasmaInterface() {
    return org_kde_plasma_window_management_interface;
}

void WaylandToplevels::BindPlasma(std::uint32_t name, std::uint32_t version) {
    m_plasmaVersion = std::min(version, kVersion);
    m_plasmaManager = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
        m_registry, name, &org_kde_plasma_window_management_interface, m_plasmaVersion));
    org_kde_plasma_window_management_add_listener(m_plasmaManager, &PlasmaEvents::kManager, this);
}

void WaylandToplevels::ReleasePlasma() {
    if (m_plasmaManager)
        org_kde_plasma_window_management_destroy(m_plasmaManager);
    m_plasmaManager = nullptr;
    m_plasmaIds.clear();
}

void WaylandToplevels::ReleasePlasma(Toplevel& toplevel) {
    if (!toplevel.plasma)
        return;
    // Before version 4 the compositor takes no destroy request: the object is only ours.
    if (m_plasmaVersion >= kDestroySince)
        org_kde_plasma_window_destroy(toplevel.plasma);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(toplevel.plasma));
    toplevel.plasma = nullptr;
}

// The compositor activates a window without being named a seat; raising it is
// activating it here too.
bool WaylandToplevels::PlasmaCommand(Toplevel& toplevel, WindowCommand command) {
    org_kde_plasma_window* proxy = toplevel.plasma;
    constexpr std::uint32_t kActive = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
    constexpr std::uint32_t kMinimizedFlag = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
    constexpr std::uint32_t kMaximizedFlag = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED;
    switch (command) {
        case WindowCommand::Close:
            org_kde_plasma_window_close(proxy);
            return true;
        case WindowCommand::SwitchTo:
        case WindowCommand::BringToFront:
            org_kde_plasma_window_set_state(proxy, kActive | kMinimizedFlag, kActive);
            return true;
        case WindowCommand::Minimize:
            org_kde_plasma_window_set_state(proxy, kMinimizedFlag, kMinimizedFlag);
            return true;
        case WindowCommand::Maximize:
            org_kde_plasma_window_set_state(proxy, kMaximizedFlag | kMinimizedFlag, kMaximizedFlag);
            return true;
    }
    return false;
}

}  // namespace kestrin::platform
