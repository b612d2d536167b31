#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/SysPaths.h"
#include "platform/TopLevelWindows.h"
#include "platform/WindowControl.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_callback;
struct wl_interface;
struct zwlr_foreign_toplevel_manager_v1;
struct org_kde_plasma_window_management;

namespace kestrin::platform {

class ToplevelOwners;

// The compositor's own list of top-level windows, kept up to date over one connection by
// a thread of its own: KDE Plasma's window management (it names each window's PID), else
// the wlroots foreign-toplevel protocol (sway, labwc, Wayfire, Hyprland, river).
// Snapshot() copies the list and never waits on the compositor; commands are sent at
// once without waiting for an answer. Every window is matched to its process off the
// caller's thread. A compositor that hangs up, lacks both protocols or sends garbage
// leaves an empty list.
class WaylandToplevels {
public:
    enum class State {
        Connecting,   // not yet known whether the compositor offers the list
        Ready,        // the list is the compositor's
        Unsupported,  // the compositor does not offer it
        Lost,         // no connection (none made, or the compositor hung up)
    };

    // socket: a Wayland display name (in XDG_RUNTIME_DIR) or an absolute socket path.
    // xDisplay: the X display of the compositor's X clients, where it has one; their
    // windows' PIDs come from there. Roots of /proc from paths.
    explicit WaylandToplevels(std::string socket, std::string xDisplay = {}, SysPaths paths = {});
    ~WaylandToplevels();
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    State CurrentState() const;
    // Waits while the state is Connecting, until the deadline at most.
    State WaitWhileConnecting(std::chrono::steady_clock::time_point deadline) const;

    // Most recently active first; all windows count as shown, resizable and switchable.
    std::vector<TopLevelWindow> Snapshot() const;
    bool Exists(std::uint32_t handle) const;
    // Windows can be activated (Switch to, Bring to front): the wlroots protocol needs the
    // compositor to name a seat for it.
    bool CanActivate() const;
    // False for a window not (or no longer) in the list, one matched to another process
    // than the owner, or a command the connection cannot carry. Neither protocol has a
    // raise without focus, so Bring to front activates too.
    bool Control(std::uint32_t handle, WindowCommand command,
                 const std::optional<WindowOwner>& owner);

    // The protocols' listeners, on the event thread.
    struct Toplevel;
    struct Events;
    struct WlrEvents;
    struct PlasmaEvents;

private:
    void Run();
    bool Connect();
    void Loop();
    void Disconnect(State final);
    void SetState(State state);
    void Wake() const;
    // With the lock held, from the listeners: a new window, its facts taken together,
    // its end, and the end of the whole list.
    Toplevel& Add();
    void Commit(Toplevel& toplevel);
    void Remove(Toplevel& toplevel);
    void EndList();
    // Every window's proxies and the protocols' managers; with the lock held.
    void ReleaseList();
    // Each protocol's side (WlrToplevels.cpp, PlasmaWindows.cpp).
    static const wl_interface& WlrInterface();
    void BindWlr(std::uint32_t name, std::uint32_t version);
    void ReleaseWlr();
    void ReleaseWlr(Toplevel& toplevel);
    bool WlrCommand(Toplevel& toplevel, WindowCommand command);
    static const wl_interface& PlasmaInterface();
    void BindPlasma(std::uint32_t name, std::uint32_t version);
    void ReleasePlasma();
    void ReleasePlasma(Toplevel& toplevel);
    bool PlasmaCommand(Toplevel& toplevel, WindowCommand command);
    // Owners of windows that have none yet or lost theirs; outside the lock.
    void MatchOwners();
    void WatchOwners();
    void OwnerEnded(std::uint32_t pid);
    int OwnerTimeoutMs() const;

    const std::string m_socket;
    const std::string m_xDisplay;
    const SysPaths m_paths;
    int m_wake = -1;  // eventfd: stop, or flush what a command could not send

    mutable std::mutex m_mutex;  // the list, the proxies and the state
    mutable std::condition_variable m_stateChanged;
    State m_state = State::Connecting;
    bool m_stop = false;
    std::vector<std::unique_ptr<Toplevel>> m_toplevels;
    std::uint32_t m_nextHandle = 1;
    std::uint64_t m_activations = 0;

    // Touched on the event thread only (and by listeners, which run there).
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_callback* m_sync = nullptr;
    wl_seat* m_seat = nullptr;  // written under the lock: commands read it
    std::uint32_t m_seatName = 0;
    std::uint32_t m_wlrName = 0;  // the globals offered, 0 for none
    std::uint32_t m_wlrVersion = 0;
    std::uint32_t m_plasmaName = 0;
    std::uint32_t m_plasmaVersion = 0;  // as offered, then as bound
    zwlr_foreign_toplevel_manager_v1* m_wlrManager = nullptr;
    org_kde_plasma_window_management* m_plasmaManager = nullptr;
    std::unordered_set<std::uint32_t> m_plasmaIds;  // the compositor's ids of windows asked for
    bool m_listing = false;  // a manager is bound; the next sync ends its first list
    std::unique_ptr<ToplevelOwners> m_owners;
    std::unordered_map<std::uint32_t, int> m_ownerWatches;  // PID -> pidfd

    std::thread m_thread;
};

}  // namespace kestrin::platform
