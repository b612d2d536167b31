#include "FakeCompositor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

#include "plasma-window-management-server-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"

namespace kestrin::platform::test {
namespace {

std::string MakeFolder() {
    char folder[] = "/tmp/kestrin-fake-wl-XXXXXX";
    return ::mkdtemp(folder) ? folder : "";
}

// The socket's peer credentials are taken when it starts to listen; setresuid through
// the system call changes this thread's effective user only, and back again.
class ListeningAs {
public:
    explicit ListeningAs(int uid) : m_uid(uid) {
        if (m_uid >= 0)
            m_changed = ::syscall(SYS_setresuid, -1, m_uid, -1) == 0;
    }
    ~ListeningAs() {
        if (m_changed)
            ::syscall(SYS_setresuid, -1, ::getuid(), -1);
    }
    ListeningAs(const ListeningAs&) = delete;
    ListeningAs& operator=(const ListeningAs&) = delete;

private:
    int m_uid;
    bool m_changed = false;
};

int Listen(const std::string& path, int uid = -1) {
    if (::geteuid() != 0)
        uid = -1;  // only root can stand in for another user
    if (uid >= 0 && ::chown(path.substr(0, path.rfind('/')).c_str(), uid, -1) != 0)
        return -1;
    const ListeningAs as(uid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct FakeCompositor::Window {
    int id = 0;
    std::string title;
    std::string appId;
    std::vector<std::uint32_t> states;
    int parent = 0;
    std::uint32_t pid = 0;
    std::vector<wl_resource*> handles;        // one per bound wlroots manager
    std::vector<wl_resource*> plasmaHandles;  // one per Plasma window object asked for
};

namespace {

std::uint32_t PlasmaFlags(const std::vector<std::uint32_t>& states) {
    std::uint32_t flags = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_CLOSEABLE |
                          ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZABLE |
                          ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZABLE |
                          ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_RESIZABLE;
    for (const std::uint32_t state : states) {
        switch (state) {
            case FakeCompositor::kMaximized:
                flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED;
                break;
            case FakeCompositor::kMinimized:
                flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
                break;
            case FakeCompositor::kActivated:
                flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
                break;
            case FakeCompositor::kFullscreen:
                flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN;
                break;
            case FakeCompositor::kSkipTaskbar:
                flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
                break;
            case FakeCompositor::kFixedSize:
                flags &= ~std::uint32_t{ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_RESIZABLE};
                break;
            default:
                break;
        }
    }
    return flags;
}

}  // namespace

// The requests' handlers and the globals' bind functions.
struct FakeCompositor::Protocol {
    static FakeCompositor* Self(wl_resource* resource) {
        return static_cast<FakeCompositor*>(wl_resource_get_user_data(resource));
    }
    static void SetMaximized(wl_client*, wl_resource* r) { Self(r)->Record("set_maximized", r); }
    static void UnsetMaximized(wl_client*, wl_resource* r) {
        Self(r)->Record("unset_maximized", r);
    }
    static void SetMinimized(wl_client*, wl_resource* r) { Self(r)->Record("set_minimized", r); }
    static void UnsetMinimized(wl_client*, wl_resource* r) {
        Self(r)->Record("unset_minimized", r);
    }
    static void Activate(wl_client*, wl_resource* r, wl_resource* seat) {
        Self(r)->Record(seat ? "activate" : "activate without seat", r);
    }
    static void Close(wl_client*, wl_resource* r) { Self(r)->Record("close", r); }
    static void SetRectangle(wl_client*, wl_resource* r, wl_resource*, int32_t, int32_t, int32_t,
                             int32_t) {
        Self(r)->Record("set_rectangle", r);
    }
    static void Destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }
    static void SetFullscreen(wl_client*, wl_resource* r, wl_resource*) {
        Self(r)->Record("set_fullscreen", r);
    }
    static void UnsetFullscreen(wl_client*, wl_resource* r) {
        Self(r)->Record("unset_fullscreen", r);
    }

    static void HandleGone(wl_resource* handle) {
        FakeCompositor* self = Self(handle);
        for (auto& [id, window] : self->m_windows)
            std::erase(window->handles, handle);
    }

    static void Stop(wl_client*, wl_resource* manager) {
        zwlr_foreign_toplevel_manager_v1_send_finished(manager);
        wl_resource_destroy(manager);
    }

    static void ManagerGone(wl_resource* manager) {
        std::erase(Self(manager)->m_managers, manager);
    }

    static void BindManager(wl_client* client, void* data, std::uint32_t version,
                            std::uint32_t id) {
        auto* self = static_cast<FakeCompositor*>(data);
        wl_resource* manager = wl_resource_create(
            client, &zwlr_foreign_toplevel_manager_v1_interface, static_cast<int>(version), id);
        if (!manager)
            return;
        wl_resource_set_implementation(manager, &kManager, self, ManagerGone);
        self->m_managers.push_back(manager);
        for (auto& [windowId, window] : self->m_windows)
            self->SendWindow(manager, *window);
    }

    static void ReleaseSeat(wl_client*, wl_resource* seat) { wl_resource_destroy(seat); }
    static void NoDevice(wl_client*, wl_resource*, std::uint32_t) {}

    static void BindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* seat =
            wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
        if (seat)
            wl_resource_set_implementation(seat, &kSeat, data, nullptr);
    }

    // Plasma's window management.
    static void SetState(wl_client*, wl_resource* r, std::uint32_t flags, std::uint32_t state) {
        Self(r)->Record("set_state " + std::to_string(flags) + " " + std::to_string(state), r);
    }
    static void PlasmaClose(wl_client*, wl_resource* r) { Self(r)->Record("close", r); }
    static void NoNumber(wl_client*, wl_resource*, std::uint32_t) {}
    static void NoGeometry(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::uint32_t,
                           std::uint32_t, std::uint32_t) {}
    static void NoPanel(wl_client*, wl_resource*, wl_resource*) {}
    static void NoRequest(wl_client*, wl_resource*) {}
    static void NoIcon(wl_client*, wl_resource*, std::int32_t fd) { ::close(fd); }
    static void NoText(wl_client*, wl_resource*, const char*) {}

    static void PlasmaWindowGone(wl_resource* handle) {
        for (auto& [id, window] : Self(handle)->m_windows)
            std::erase(window->plasmaHandles, handle);
    }

    static void GetWindowOf(wl_client* client, wl_resource* manager, std::uint32_t newId,
                            int windowId) {
        FakeCompositor* self = Self(manager);
        wl_resource* handle = wl_resource_create(client, &org_kde_plasma_window_interface,
                                                 wl_resource_get_version(manager), newId);
        if (!handle)
            return;
        wl_resource_set_implementation(handle, &kPlasmaWindow, self, PlasmaWindowGone);
        const auto it = self->m_windows.find(windowId);
        if (it == self->m_windows.end()) {
            org_kde_plasma_window_send_unmapped(handle);  // as a compositor does for a stale id
            return;
        }
        it->second->plasmaHandles.push_back(handle);
        self->SendPlasmaFacts(*it->second, handle);
    }
    static void GetWindow(wl_client* client, wl_resource* manager, std::uint32_t newId,
                          std::uint32_t internalId) {
        GetWindowOf(client, manager, newId, static_cast<int>(internalId));
    }
    static void GetWindowByUuid(wl_client* client, wl_resource* manager, std::uint32_t newId,
                                const char* uuid) {
        const std::string text = uuid ? uuid : "";
        GetWindowOf(client, manager, newId,
                    text.starts_with("uuid-") ? std::atoi(text.c_str() + 5) : -1);
    }
    static void ShowDesktop(wl_client*, wl_resource*, std::uint32_t) {}
    static void PlasmaManagerGone(wl_resource* manager) {
        std::erase(Self(manager)->m_plasmaManagers, manager);
    }
    static void BindPlasma(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        auto* self = static_cast<FakeCompositor*>(data);
        wl_resource* manager = wl_resource_create(
            client, &org_kde_plasma_window_management_interface, static_cast<int>(version), id);
        if (!manager)
            return;
        wl_resource_set_implementation(manager, &kPlasmaManager, self, PlasmaManagerGone);
        self->m_plasmaManagers.push_back(manager);
        for (auto& [windowId, window] : self->m_windows)
            self->AnnouncePlasmaWindow(manager, *window);
    }

    static int Wake(int fd, std::uint32_t, void* data) {
        auto* self = static_cast<FakeCompositor*>(data);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(fd, &count, sizeof count);
        std::vector<std::function<void()>> tasks;
        {
            const std::lock_guard lock(self->m_mutex);
            tasks.swap(self->m_tasks);
            if (self->m_stop)
                wl_display_terminate(self->m_display);
        }
        for (auto& task : tasks)
            task();
        wl_display_flush_clients(self->m_display);
        return 0;
    }

    static constexpr struct zwlr_foreign_toplevel_handle_v1_interface kHandle {
        SetMaximized, UnsetMaximized, SetMinimized, UnsetMinimized, Activate, Close, SetRectangle,
            Destroy, SetFullscreen, UnsetFullscreen
    };
    static constexpr struct zwlr_foreign_toplevel_manager_v1_interface kManager { Stop };
    static constexpr struct org_kde_plasma_window_interface kPlasmaWindow {
        SetState, NoNumber, NoGeometry, NoPanel, PlasmaClose, NoRequest, NoRequest, Destroy, NoIcon,
            NoText, NoRequest, NoText, NoText, NoText, NoPanel
    };
    static constexpr struct org_kde_plasma_window_management_interface kPlasmaManager {
        ShowDesktop, GetWindow, GetWindowByUuid
    };
    static constexpr struct wl_seat_interface kSeat { NoDevice, NoDevice, NoDevice, ReleaseSeat };
};

FakeCompositor::FakeCompositor(Options options) : m_options(options) {
    m_dir = MakeFolder();
    if (m_dir.empty())
        return;
    m_socket = m_dir + "/wayland-fake";
    const int listener = Listen(m_socket, m_options.listenerUid);
    m_display = wl_display_create();
    if (listener < 0 || !m_display || wl_display_add_socket_fd(m_display, listener) != 0) {
        if (listener >= 0)
            ::close(listener);
        if (m_display)
            wl_display_destroy(m_display);
        m_display = nullptr;
        return;
    }
    if (m_options.listVersion > 0)
        wl_global_create(m_display, &zwlr_foreign_toplevel_manager_v1_interface,
                         static_cast<int>(m_options.listVersion), this, Protocol::BindManager);
    if (m_options.plasmaVersion > 0)
        wl_global_create(m_display, &org_kde_plasma_window_management_interface,
                         static_cast<int>(m_options.plasmaVersion), this, Protocol::BindPlasma);
    if (m_options.seat)
        wl_global_create(m_display, &wl_seat_interface, 1, this, Protocol::BindSeat);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_wakeSource = wl_event_loop_add_fd(wl_display_get_event_loop(m_display), m_wake,
                                        WL_EVENT_READABLE, Protocol::Wake, this);
    m_thread = std::thread([this] { Run(); });
}

FakeCompositor::~FakeCompositor() {
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_display) {
        wl_display_destroy_clients(m_display);
        wl_event_source_remove(m_wakeSource);
        wl_display_destroy(m_display);
    }
    if (m_wake >= 0)
        ::close(m_wake);
    if (!m_dir.empty()) {
        ::unlink(m_socket.c_str());
        ::rmdir(m_dir.c_str());
    }
}

void FakeCompositor::Run() {
    wl_display_run(m_display);
}

void FakeCompositor::Call(std::function<void()> task) {
    std::promise<void> done;
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back([&task, &done] {
            task();
            done.set_value();
        });
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    done.get_future().wait();
}

void FakeCompositor::SendFacts(Window& window, wl_resource* handle) {
    zwlr_foreign_toplevel_handle_v1_send_title(handle, window.title.c_str());
    zwlr_foreign_toplevel_handle_v1_send_app_id(handle, window.appId.c_str());
    wl_array states;
    wl_array_init(&states);
    for (const std::uint32_t state : window.states) {
        auto* slot = static_cast<std::uint32_t*>(wl_array_add(&states, sizeof state));
        if (slot)
            *slot = state;
    }
    zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
    wl_array_release(&states);
    if (window.parent != 0 && wl_resource_get_version(handle) >= 3) {
        const auto parent = m_windows.find(window.parent);
        if (parent != m_windows.end()) {
            for (wl_resource* candidate : parent->second->handles) {
                if (wl_resource_get_client(candidate) == wl_resource_get_client(handle))
                    zwlr_foreign_toplevel_handle_v1_send_parent(handle, candidate);
            }
        }
    }
    zwlr_foreign_toplevel_handle_v1_send_done(handle);
}

void FakeCompositor::SendWindow(wl_resource* manager, Window& window) {
    wl_resource* handle = wl_resource_create(wl_resource_get_client(manager),
                                             &zwlr_foreign_toplevel_handle_v1_interface,
                                             wl_resource_get_version(manager), 0);
    if (!handle)
        return;
    wl_resource_set_implementation(handle, &Protocol::kHandle, this, Protocol::HandleGone);
    // The request handlers find the window by the handle's id in its list.
    window.handles.push_back(handle);
    zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
    SendFacts(window, handle);
}

void FakeCompositor::AnnouncePlasmaWindow(wl_resource* manager, const Window& window) {
    const auto id = static_cast<std::uint32_t>(window.id);
    if (wl_resource_get_version(manager) >=
        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION)
        org_kde_plasma_window_management_send_window_with_uuid(
            manager, id, ("uuid-" + std::to_string(id)).c_str());
    else
        org_kde_plasma_window_management_send_window(manager, id);
}

void FakeCompositor::SendPlasmaFacts(Window& window, wl_resource* handle) {
    const int version = wl_resource_get_version(handle);
    org_kde_plasma_window_send_title_changed(handle, window.title.c_str());
    org_kde_plasma_window_send_app_id_changed(handle, window.appId.c_str());
    org_kde_plasma_window_send_state_changed(handle, PlasmaFlags(window.states));
    if (window.pid != 0)
        org_kde_plasma_window_send_pid_changed(handle, window.pid);
    if (window.parent != 0 && version >= ORG_KDE_PLASMA_WINDOW_PARENT_WINDOW_SINCE_VERSION) {
        const auto parent = m_windows.find(window.parent);
        if (parent != m_windows.end()) {
            for (wl_resource* candidate : parent->second->plasmaHandles) {
                if (wl_resource_get_client(candidate) == wl_resource_get_client(handle))
                    org_kde_plasma_window_send_parent_window(handle, candidate);
            }
        }
    }
    if (version >= ORG_KDE_PLASMA_WINDOW_INITIAL_STATE_SINCE_VERSION)
        org_kde_plasma_window_send_initial_state(handle);
}

void FakeCompositor::Record(const std::string& request, wl_resource* handle) {
    int id = 0;
    for (const auto& [windowId, window] : m_windows) {
        for (const auto* list : {&window->handles, &window->plasmaHandles}) {
            if (std::find(list->begin(), list->end(), handle) != list->end())
                id = windowId;
        }
    }
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(request + " " + std::to_string(id));
    m_changed.notify_all();
}

void FakeCompositor::AddWindow(int id, const std::string& title, const std::string& appId,
                               std::vector<std::uint32_t> states, int parent, std::uint32_t pid) {
    Call([&] {
        auto window = std::make_unique<Window>();
        window->id = id;
        window->title = title;
        window->appId = appId;
        window->states = std::move(states);
        window->parent = parent;
        window->pid = pid;
        Window& added = *window;
        m_windows[id] = std::move(window);
        for (wl_resource* manager : m_managers)
            SendWindow(manager, added);
        for (wl_resource* manager : m_plasmaManagers)
            AnnouncePlasmaWindow(manager, added);
    });
}

void FakeCompositor::SetPid(int id, std::uint32_t pid) {
    Call([&] {
        const auto it = m_windows.find(id);
        if (it == m_windows.end())
            return;
        it->second->pid = pid;
        for (wl_resource* handle : it->second->plasmaHandles)
            org_kde_plasma_window_send_pid_changed(handle, pid);
    });
}

void FakeCompositor::SetTitle(int id, const std::string& title) {
    Call([&] {
        const auto it = m_windows.find(id);
        if (it == m_windows.end())
            return;
        it->second->title = title;
        for (wl_resource* handle : it->second->handles)
            SendFacts(*it->second, handle);
        for (wl_resource* handle : it->second->plasmaHandles)
            org_kde_plasma_window_send_title_changed(handle, title.c_str());
    });
}

void FakeCompositor::SetStates(int id, std::vector<std::uint32_t> states) {
    Call([&] {
        const auto it = m_windows.find(id);
        if (it == m_windows.end())
            return;
        it->second->states = std::move(states);
        for (wl_resource* handle : it->second->handles)
            SendFacts(*it->second, handle);
        for (wl_resource* handle : it->second->plasmaHandles)
            org_kde_plasma_window_send_state_changed(handle, PlasmaFlags(it->second->states));
    });
}

void FakeCompositor::CloseWindow(int id) {
    Call([&] {
        const auto it = m_windows.find(id);
        if (it == m_windows.end())
            return;
        for (wl_resource* handle : it->second->handles)
            zwlr_foreign_toplevel_handle_v1_send_closed(handle);
        for (wl_resource* handle : it->second->plasmaHandles)
            org_kde_plasma_window_send_unmapped(handle);
        m_windows.erase(it);
    });
}

void FakeCompositor::FinishList() {
    Call([&] {
        for (wl_resource* manager : std::vector<wl_resource*>(m_managers)) {
            zwlr_foreign_toplevel_manager_v1_send_finished(manager);
            wl_resource_destroy(manager);
        }
    });
}

std::vector<std::string> FakeCompositor::Requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FakeCompositor::WaitForRequests(std::size_t count, int patienceMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(patienceMs),
                              [&] { return m_requests.size() >= count; });
}

RawSocketServer::RawSocketServer(std::string answer) : m_answer(std::move(answer)) {
    m_dir = MakeFolder();
    if (m_dir.empty())
        return;
    m_socket = m_dir + "/wayland-raw";
    m_listener = Listen(m_socket);
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_listener < 0 || m_wake < 0)
        return;
    m_thread = std::thread([this] {
        while (true) {
            pollfd fds[] = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            m_connections.push_back(connection);
            if (!m_answer.empty()) [[maybe_unused]]
                const auto sent =
                    ::send(connection, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        }
    });
}

RawSocketServer::~RawSocketServer() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    for (const int connection : m_connections)
        ::close(connection);
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_wake >= 0)
        ::close(m_wake);
    if (!m_dir.empty()) {
        ::unlink(m_socket.c_str());
        ::rmdir(m_dir.c_str());
    }
}

}  // namespace kestrin::platform::test
