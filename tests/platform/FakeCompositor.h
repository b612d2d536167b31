#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_source;
struct wl_resource;
struct wl_client;

namespace kestrin::platform::test {

// A Wayland compositor of the test's own, on a thread: it offers the wlroots window list
// and KDE Plasma's window management (each at a chosen version, or not at all) and a
// seat, lists the windows the test gives it and records the requests it gets. For what
// no real compositor here does: older versions, Plasma's list, no seat, minimise and
// maximise, windows coming and going at the test's word.
class FakeCompositor {
public:
    struct Options {
        std::uint32_t listVersion = 3;  // the wlroots list; 0: none
        bool seat = true;
        // The user the compositor runs as, as its clients see it: a root test can stand
        // in for a compositor of an ordinary user, whose windows are that user's
        // processes'. -1: the test's own.
        int listenerUid = -1;
        std::uint32_t plasmaVersion = 0;  // Plasma's window management; 0: none
    };
    // Window states as the wlroots protocol numbers them, and two only Plasma's tells.
    enum StateValue : std::uint32_t {
        kMaximized = 0,
        kMinimized = 1,
        kActivated = 2,
        kFullscreen = 3,
        kSkipTaskbar = 100,
        kFixedSize = 101,
    };

    explicit FakeCompositor(Options options);
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    bool IsRunning() const { return m_display != nullptr; }
    std::string Socket() const { return m_socket; }  // absolute path

    // Windows by a number of the test's choosing. Each change reaches the clients with
    // a done, as the protocol batches them.
    // pid: the process Plasma's list names for it (the wlroots list names none).
    void AddWindow(int id, const std::string& title, const std::string& appId,
                   std::vector<std::uint32_t> states = {}, int parent = 0, std::uint32_t pid = 0);
    void SetPid(int id, std::uint32_t pid);
    void SetTitle(int id, const std::string& title);
    void SetStates(int id, std::vector<std::uint32_t> states);
    void CloseWindow(int id);
    // The compositor stops listing windows (the manager's finished event).
    void FinishList();

    // Requests received so far, e.g. "activate 3", "set_minimized 3" or Plasma's
    // "set_state 3 1 3" (flags, state, window), in order.
    std::vector<std::string> Requests() const;
    bool WaitForRequests(std::size_t count, int patienceMs) const;

private:
    struct Window;
    struct Protocol;
    void Run();
    // Runs the task on the compositor's thread and waits for it.
    void Call(std::function<void()> task);
    void SendWindow(wl_resource* manager, Window& window);
    void SendFacts(Window& window, wl_resource* handle);
    void AnnouncePlasmaWindow(wl_resource* manager, const Window& window);
    void SendPlasmaFacts(Window& window, wl_resource* handle);
    void Record(const std::string& request, wl_resource* handle);

    Options m_options;
    std::string m_dir;
    std::string m_socket;
    wl_display* m_display = nullptr;
    int m_wake = -1;
    wl_event_source* m_wakeSource = nullptr;
    std::vector<wl_resource*> m_managers;
    std::vector<wl_resource*> m_plasmaManagers;
    std::map<int, std::unique_ptr<Window>> m_windows;

    mutable std::mutex m_mutex;  // the task queue and the recorded requests
    mutable std::condition_variable m_changed;
    std::vector<std::function<void()>> m_tasks;
    std::vector<std::string> m_requests;
    bool m_stop = false;
    std::thread m_thread;
};

// A socket that takes connections and answers each with the given bytes (none: it never
// says anything), then leaves the connection open.
class RawSocketServer {
public:
    explicit RawSocketServer(std::string answer);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    std::string Socket() const { return m_socket; }

private:
    std::string m_dir;
    std::string m_socket;
    std::string m_answer;
    int m_listener = -1;
    int m_wake = -1;
    std::vector<int> m_connections;
    std::thread m_thread;
};

}  // namespace kestrin::platform::test
