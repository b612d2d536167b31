#include "platform/linux/WindowSession.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/linux/wayland/WaylandToplevels.h"

namespace kestrin::platform {
namespace {

// How long the first look at a compositor waits for its list of globals and windows: a
// few milliseconds when it answers at all. One that does not is left to catch up while
// the X display answers meanwhile.
constexpr std::chrono::milliseconds kFirstAnswer{1000};

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Session {
    std::mutex mutex;
    std::string key;
    std::shared_ptr<WaylandToplevels> list;
    std::chrono::steady_clock::time_point answerBy;
};

}  // namespace

std::shared_ptr<WaylandToplevels> SessionToplevels() {
    const std::string wayland = Variable("WAYLAND_DISPLAY");
    if (wayland.empty())
        return nullptr;
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    const std::string display = Variable("DISPLAY");
    const std::string key = runtime + '\n' + wayland + '\n' + display;

    static Session session;
    std::shared_ptr<WaylandToplevels> list;
    std::chrono::steady_clock::time_point answerBy;
    std::shared_ptr<WaylandToplevels> replaced;  // ended outside the lock
    {
        const std::lock_guard lock(session.mutex);
        if (session.key != key || !session.list) {
            replaced = std::move(session.list);
            session.key = key;
            const std::string socket =
                wayland.front() == '/' || runtime.empty() ? wayland : runtime + '/' + wayland;
            session.list = std::make_shared<WaylandToplevels>(socket, display);
            session.answerBy = std::chrono::steady_clock::now() + kFirstAnswer;
        }
        list = session.list;
        answerBy = session.answerBy;
    }
    replaced.reset();
    const auto state = list->WaitWhileConnecting(answerBy);
    return state == WaylandToplevels::State::Ready ? list : nullptr;
}

}  // namespace kestrin::platform
