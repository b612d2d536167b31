#include "platform/linux/wayland/WaylandToplevels.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/Pidfd.h"
#include "platform/linux/wayland/ToplevelOwners.h"
#include "platform/linux/wayland/WaylandToplevel.h"

namespace kestrin::platform {

using Clock = std::chrono::steady_clock;

namespace {

// A window whose process is not found is looked for again after these waits, doubled
// each time up to the last: the process may not have set its name yet, and a window
// that never matches must not cost a /proc scan every second.
constexpr std::chrono::milliseconds kFirstRetry{500};
constexpr std::chrono::milliseconds kLastRetry{30000};

// Connects to the display's socket without libwayland's own look-up: that would take
// over a WAYLAND_SOCKET meant for the toolkit.
int ConnectSocket(const std::string& name) {
    std::string path = name;
    if (path.empty()) {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        path = display && *display ? display : "wayland-0";
    }
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return -1;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user the compositor runs as: its windows' processes are that user's.
std::uint32_t PeerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        return credentials.uid;
    return ::getuid();
}

std::chrono::milliseconds RetryAfter(int failures) {
    auto wait = kFirstRetry;
    for (int i = 1; i < failures && wait < kLastRetry; ++i)
        wait *= 2;
    return std::min(wait, kLastRetry);
}

}  // namespace

// The registry's and the first syncs' listeners, on the event thread with the lock held.
struct WaylandToplevels::Events {
    static void Global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<WaylandToplevels*>(data);
        if (!interface)
            return;
        if (std::strcmp(interface, WlrInterface().name) == 0 && self->m_wlrName == 0) {
            self->m_wlrName = name;
            self->m_wlrVersion = version;
        } else if (std::strcmp(interface, PlasmaInterface().name) == 0 && self->m_plasmaName == 0) {
            self->m_plasmaName = name;
            self->m_plasmaVersion = version;
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->m_seatName == 0 &&
                   self->m_registry) {
            self->m_seatName = name;
            self->m_seat = static_cast<wl_seat*>(
                wl_registry_bind(self->m_registry, name, &wl_seat_interface, 1));
        }
    }

    static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
        auto* self = static_cast<WaylandToplevels*>(data);
        if (name == self->m_seatName && self->m_seat) {
            wl_seat_destroy(self->m_seat);
            self->m_seat = nullptr;
            self->m_seatName = 0;
        }
    }

    // The first sync ends the globals: bind a window list. The second ends its first list.
    static void Synced(void* data, wl_callback* callback, std::uint32_t) {
        auto* self = static_cast<WaylandToplevels*>(data);
        wl_callback_destroy(callback);
        self->m_sync = nullptr;
        if (self->m_listing) {
            self->SetState(State::Ready);
            return;
        }
        // Plasma's list names each window's process; a compositor offering both wins that.
        if (self->m_plasmaName != 0)
            self->BindPlasma(self->m_plasmaName, self->m_plasmaVersion);
        else if (self->m_wlrName != 0)
            self->BindWlr(self->m_wlrName, self->m_wlrVersion);
        else {
            self->SetState(State::Unsupported);
            return;
        }
        self->m_listing = true;
        self->m_sync = wl_display_sync(self->m_display);
        wl_callback_add_listener(self->m_sync, &kSync, self);
    }

    static constexpr wl_registry_listener kRegistry{Global, GlobalRemove};
    static constexpr wl_callback_listener kSync{Synced};
};

WaylandToplevels::Toplevel& WaylandToplevels::Add() {
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->list = this;
    toplevel->handle = m_nextHandle++;
    m_toplevels.push_back(std::move(toplevel));
    return *m_toplevels.back();
}

void WaylandToplevels::Commit(Toplevel& toplevel) {
    if (toplevel.newTitle)
        toplevel.title = std::move(*toplevel.newTitle);
    const bool appIdChanged = toplevel.newAppId && *toplevel.newAppId != toplevel.appId;
    if (toplevel.newAppId)
        toplevel.appId = std::move(*toplevel.newAppId);
    const bool pidChanged = toplevel.newPid && *toplevel.newPid != toplevel.statedPid;
    if (toplevel.newPid)
        toplevel.statedPid = *toplevel.newPid;
    if (toplevel.newStates) {
        if ((*toplevel.newStates & kActivated) &&
            (!toplevel.announced || !(toplevel.states & kActivated)))
            toplevel.activatedAt = ++m_activations;
        toplevel.states = *toplevel.newStates;
    }
    if (toplevel.newHasParent)
        toplevel.hasParent = *toplevel.newHasParent;
    toplevel.newTitle.reset();
    toplevel.newAppId.reset();
    toplevel.newPid.reset();
    toplevel.newStates.reset();
    toplevel.newHasParent.reset();
    // Another program may have taken the window's place under the same id.
    if (!toplevel.announced || pidChanged || (appIdChanged && toplevel.statedPid == 0)) {
        toplevel.owner = {};
        toplevel.wantsOwner = true;
        toplevel.ownerFailures = 0;
        toplevel.nextOwnerTry = Clock::now();
    }
    toplevel.announced = true;
}

void WaylandToplevels::Remove(Toplevel& toplevel) {
    ReleaseWlr(toplevel);
    ReleasePlasma(toplevel);
    std::erase_if(m_toplevels, [&toplevel](const auto& t) { return t.get() == &toplevel; });
}

void WaylandToplevels::EndList() {
    ReleaseList();
    SetState(State::Lost);
}

void WaylandToplevels::ReleaseList() {
    for (auto& toplevel : m_toplevels) {
        ReleaseWlr(*toplevel);
        ReleasePlasma(*toplevel);
    }
    m_toplevels.clear();
    ReleaseWlr();
    ReleasePlasma();
}

WaylandToplevels::WaylandToplevels(std::string socket, std::string xDisplay, SysPaths paths)
    : m_socket(std::move(socket)), m_xDisplay(std::move(xDisplay)), m_paths(std::move(paths)) {
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        m_state = State::Lost;
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

WaylandToplevels::~WaylandToplevels() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wake >= 0)
        ::close(m_wake);
}

void WaylandToplevels::Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

void WaylandToplevels::SetState(State state) {
    // Called with the lock held.
    m_state = state;
    m_stateChanged.notify_all();
}

WaylandToplevels::State WaylandToplevels::CurrentState() const {
    const std::lock_guard lock(m_mutex);
    return m_state;
}

WaylandToplevels::State WaylandToplevels::WaitWhileConnecting(Clock::time_point deadline) const {
    std::unique_lock lock(m_mutex);
    m_stateChanged.wait_until(lock, deadline, [this] { return m_state != State::Connecting; });
    return m_state;
}

void WaylandToplevels::Run() {
    if (Connect())
        Loop();
    Disconnect(State::Lost);
}

bool WaylandToplevels::Connect() {
    const int fd = ConnectSocket(m_socket);
    if (fd < 0)
        return false;
    m_owners = std::make_unique<ToplevelOwners>(m_paths, m_xDisplay, PeerUid(fd));
    const std::lock_guard lock(m_mutex);
    m_display = wl_display_connect_to_fd(fd);  // owns the descriptor from here
    if (!m_display) {
        ::close(fd);
        return false;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &Events::kRegistry, this);
    m_sync = wl_display_sync(m_display);
    wl_callback_add_listener(m_sync, &Events::kSync, this);
    return true;
}

void WaylandToplevels::Loop() {
    const int fd = wl_display_get_fd(m_display);
    std::vector<pollfd> fds;
    std::vector<std::uint32_t> watchedPids;
    while (true) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stop || m_state == State::Unsupported || m_state == State::Lost)
                return;
        }
        while (wl_display_prepare_read(m_display) != 0) {
            const std::lock_guard lock(m_mutex);
            if (wl_display_dispatch_pending(m_display) < 0)
                return;
        }
        // What is left unsent waits for the socket to take it.
        const bool backlog = wl_display_flush(m_display) < 0;
        if (backlog && errno != EAGAIN) {
            wl_display_cancel_read(m_display);
            return;
        }
        fds.assign(
            {{fd, static_cast<short>(POLLIN | (backlog ? POLLOUT : 0)), 0}, {m_wake, POLLIN, 0}});
        watchedPids.clear();
        for (const auto& [pid, pidfd] : m_ownerWatches) {
            fds.push_back({pidfd, POLLIN, 0});
            watchedPids.push_back(pid);
        }
        if (::poll(fds.data(), fds.size(), OwnerTimeoutMs()) < 0 && errno != EINTR) {
            wl_display_cancel_read(m_display);
            return;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(m_display) < 0)
                return;
        } else {
            wl_display_cancel_read(m_display);
        }
        {
            const std::lock_guard lock(m_mutex);
            if (wl_display_dispatch_pending(m_display) < 0)
                return;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                OwnerEnded(watchedPids[i - 2]);
        }
        MatchOwners();
    }
}

void WaylandToplevels::Disconnect(State final) {
    const std::lock_guard lock(m_mutex);
    ReleaseList();
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_sync)
        wl_callback_destroy(m_sync);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
    m_seat = nullptr;
    m_sync = nullptr;
    m_registry = nullptr;
    m_display = nullptr;
    for (const auto& [pid, pidfd] : m_ownerWatches)
        ::close(pidfd);
    m_ownerWatches.clear();
    // A compositor without a list keeps that answer; anything else ends as lost.
    if (m_state != State::Unsupported)
        SetState(final);
}

int WaylandToplevels::OwnerTimeoutMs() const {
    const std::lock_guard lock(m_mutex);
    std::optional<Clock::time_point> next;
    for (const auto& toplevel : m_toplevels) {
        if (toplevel->wantsOwner && (!next || toplevel->nextOwnerTry < *next))
            next = toplevel->nextOwnerTry;
    }
    if (!next)
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
}

void WaylandToplevels::MatchOwners() {
    std::vector<OwnerQuery> queries;
    {
        const std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        bool due = false;
        for (const auto& toplevel : m_toplevels)
            due = due || (toplevel->wantsOwner && toplevel->nextOwnerTry <= now);
        if (!due)
            return;
        // Windows that wait for a later try stay out: they hold no process either way.
        for (const auto& toplevel : m_toplevels) {
            if (toplevel->announced && (!toplevel->wantsOwner || toplevel->nextOwnerTry <= now))
                queries.push_back({toplevel->handle, toplevel->appId, toplevel->title,
                                   toplevel->owner, toplevel->statedPid});
        }
    }
    // The look-up reads /proc and asks the X server: never under the lock.
    const std::vector<ToplevelOwner> owners = m_owners->Match(queries);
    {
        const std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        for (std::size_t i = 0; i < queries.size(); ++i) {
            const auto it =
                std::find_if(m_toplevels.begin(), m_toplevels.end(),
                             [&](const auto& t) { return t->handle == queries[i].handle; });
            // Gone meanwhile, or it named another program: its own look-up comes next.
            if (it == m_toplevels.end() || !(*it)->wantsOwner || (*it)->appId != queries[i].appId)
                continue;
            Toplevel& toplevel = **it;
            if (owners[i].pid != 0) {
                toplevel.owner = owners[i];
                toplevel.wantsOwner = false;
            } else {
                toplevel.nextOwnerTry = now + RetryAfter(++toplevel.ownerFailures);
            }
        }
    }
    WatchOwners();
}

void WaylandToplevels::WatchOwners() {
    std::vector<std::uint32_t> pids;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& toplevel : m_toplevels) {
            if (toplevel->owner.pid != 0)
                pids.push_back(toplevel->owner.pid);
        }
    }
    // A process that ends takes its windows' match with it: they are looked up again.
    std::erase_if(m_ownerWatches, [&pids](const auto& watch) {
        if (std::find(pids.begin(), pids.end(), watch.first) != pids.end())
            return false;
        ::close(watch.second);
        return true;
    });
    for (const std::uint32_t pid : pids) {
        if (m_ownerWatches.contains(pid))
            continue;
        const pidfd::Opened opened = pidfd::Open(pid);
        if (opened.fd >= 0)
            m_ownerWatches.emplace(pid, opened.fd);
        else if (opened.gone)
            OwnerEnded(pid);
    }
}

void WaylandToplevels::OwnerEnded(std::uint32_t pid) {
    if (const auto watch = m_ownerWatches.find(pid); watch != m_ownerWatches.end()) {
        ::close(watch->second);
        m_ownerWatches.erase(watch);
    }
    const std::lock_guard lock(m_mutex);
    for (auto& toplevel : m_toplevels) {
        if (toplevel->owner.pid != pid)
            continue;
        toplevel->owner = {};
        toplevel->wantsOwner = true;
        toplevel->ownerFailures = 0;
        toplevel->nextOwnerTry = Clock::now();
    }
}

std::vector<TopLevelWindow> WaylandToplevels::Snapshot() const {
    std::vector<const Toplevel*> order;
    std::vector<TopLevelWindow> windows;
    const std::lock_guard lock(m_mutex);
    order.reserve(m_toplevels.size());
    for (const auto& toplevel : m_toplevels) {
        if (toplevel->announced)
            order.push_back(toplevel.get());
    }
    std::sort(order.begin(), order.end(), [](const Toplevel* a, const Toplevel* b) {
        return a->activatedAt != b->activatedAt ? a->activatedAt > b->activatedAt
                                                : a->handle < b->handle;
    });
    windows.reserve(order.size());
    for (const Toplevel* toplevel : order) {
        TopLevelWindow& window = windows.emplace_back();
        window.handle = toplevel->handle;
        window.pid = toplevel->owner.pid;
        window.title = toplevel->title;
        window.appId = toplevel->appId;
        window.visible = true;  // shown or minimised
        window.resizable = !(toplevel->states & kFixedSize);
        window.hasParentOrOwner = toplevel->hasParent;
        window.switchable = !(toplevel->states & kOffTaskbar);
    }
    return windows;
}

bool WaylandToplevels::Exists(std::uint32_t handle) const {
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_toplevels.begin(), m_toplevels.end(), [handle](const auto& toplevel) {
        return toplevel->handle == handle && toplevel->announced;
    });
}

bool WaylandToplevels::CanActivate() const {
    const std::lock_guard lock(m_mutex);
    return m_state == State::Ready && (m_plasmaManager != nullptr || m_seat != nullptr);
}

bool WaylandToplevels::Control(std::uint32_t handle, WindowCommand command,
                               const std::optional<WindowOwner>& owner) {
    const std::lock_guard lock(m_mutex);
    if (m_state != State::Ready || !m_display)
        return false;
    const auto it = std::find_if(m_toplevels.begin(), m_toplevels.end(), [handle](const auto& t) {
        return t->handle == handle && t->announced;
    });
    if (it == m_toplevels.end())
        return false;
    Toplevel& toplevel = **it;
    if (owner && (toplevel.owner.pid != owner->pid || toplevel.owner.startTime != owner->startTime))
        return false;
    const bool sent = toplevel.plasma ? PlasmaCommand(toplevel, command)
                                      : toplevel.wlr && WlrCommand(toplevel, command);
    if (!sent)
        return false;
    // Never waits: a full socket leaves the rest to the event thread.
    if (wl_display_flush(m_display) < 0) {
        if (errno != EAGAIN)
            return false;
        Wake();
    }
    return true;
}

}  // namespace kestrin::platform
