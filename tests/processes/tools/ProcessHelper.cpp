// A small program the Processes tests start: an X client with one window, a
// writer at a fixed rate, the two ends of a loopback TCP stream at a fixed
// rate, or an idle process. Each runs until its standard input closes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStep = std::chrono::milliseconds(100);

// Waits until `until`; false once standard input has closed. Lines read meanwhile
// go to `lines`.
bool WaitOnInput(Clock::time_point until, std::string* lines = nullptr) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, left > 0 ? static_cast<int>(left) : 0) <= 0)
            return true;
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        if (lines)
            lines->append(buffer, static_cast<std::size_t>(got));
    }
}

void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void SetTitle(xcb_connection_t* c, xcb_window_t window, const std::string& title) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        title.size(), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"),
                        Atom(c, "UTF8_STRING"), 8, title.size(), title.data());
}

xcb_window_t MakeWindow(xcb_connection_t* c, xcb_screen_t* screen, const std::string& title,
                        bool resizable, std::uint16_t windowClass = XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        bool overrideRedirect = false) {
    const xcb_window_t window = xcb_generate_id(c);
    const bool output = windowClass == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    const std::uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u};
    const std::uint32_t* attributes = output ? values : values + 1;
    xcb_create_window(c, output ? XCB_COPY_FROM_PARENT : 0, window, screen->root, 700, 100, 300,
                      200, 0, windowClass, output ? screen->root_visual : XCB_COPY_FROM_PARENT,
                      (output ? XCB_CW_BACK_PIXEL : 0) | XCB_CW_OVERRIDE_REDIRECT, attributes);
    if (!title.empty())
        SetTitle(c, window, title);
    if (!resizable) {
        std::uint32_t hints[18] = {};
        hints[0] = (1u << 4) | (1u << 5);  // minimum and maximum size
        hints[5] = hints[7] = 300;
        hints[6] = hints[8] = 200;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    return window;
}

void SetAtomProperty(xcb_connection_t* c, xcb_window_t window, const char* property,
                     const char* value) {
    const xcb_atom_t atom = Atom(c, value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, property), XCB_ATOM_ATOM, 32, 1,
                        &atom);
}

// The windows toolkits make besides the ones a user works in: a selection owner that is
// never shown, an input catcher, a popup menu, a panel and a window kept off the taskbar.
void MakeHelperWindows(xcb_connection_t* c, xcb_screen_t* screen) {
    MakeWindow(c, screen, "Selection Owner", true);
    xcb_map_window(c, MakeWindow(c, screen, "Input", true, XCB_WINDOW_CLASS_INPUT_ONLY));
    xcb_map_window(c, MakeWindow(c, screen, "Popup", true, XCB_WINDOW_CLASS_INPUT_OUTPUT, true));
    const xcb_window_t panel = MakeWindow(c, screen, "Panel", true);
    SetAtomProperty(c, panel, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_map_window(c, panel);
    const xcb_window_t off = MakeWindow(c, screen, "Off the taskbar", true);
    SetAtomProperty(c, off, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_map_window(c, off);
}

// window TITLE resizable|fixed [second] [helpers] [deaf]: "hide" and "show" on standard input
// unmap and map the window. "second" adds a second window like it, "TITLE 2"; "helpers" adds
// the helper windows above; "deaf" lists the ping among its protocols, unanswered.
int RunWindow(const std::string& title, bool resizable, const std::vector<std::string>& extras) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = MakeWindow(c, screen, title, resizable);
    xcb_map_window(c, window);
    for (const std::string& extra : extras) {
        if (extra == "second")
            xcb_map_window(c, MakeWindow(c, screen, title + " 2", resizable));
        if (extra == "helpers")
            MakeHelperWindows(c, screen);
        // It says it takes part in the window manager's ping, and never reads its events.
        if (extra == "deaf") {
            const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "WM_PROTOCOLS"),
                                XCB_ATOM_ATOM, 32, 1, &ping);
        }
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    Say("ready");
    std::string lines;
    while (WaitOnInput(Clock::now() + kStep, &lines)) {
        std::size_t end;
        while ((end = lines.find('\n')) != std::string::npos) {
            const std::string line = lines.substr(0, end);
            lines.erase(0, end + 1);
            if (line == "hide")
                xcb_unmap_window(c, window);
            if (line == "show")
                xcb_map_window(c, window);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            Say("done");
        }
    }
    xcb_disconnect(c);
    return 0;
}

// write PATH RATE: appends RATE bytes a second, starting over at 32 MiB.
int RunWriter(const std::string& path, long rate) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 2;
    std::vector<char> chunk(static_cast<std::size_t>(rate / 10), 'k');
    long written = 0;
    Say("ready");
    for (auto next = Clock::now(); WaitOnInput(next); next += kStep) {
        if (written >= 32L << 20) {
            ::ftruncate(fd, 0);
            ::lseek(fd, 0, SEEK_SET);
            written = 0;
        }
        if (::write(fd, chunk.data(), chunk.size()) > 0)
            written += chunk.size();
    }
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}

// sink: accepts one loopback connection and reads it to the end.
int RunSink() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 2;
    }
    Say(std::to_string(ntohs(address.sin_port)));
    const int connection = ::accept(listener, nullptr, nullptr);
    std::vector<char> buffer(1 << 16);
    pollfd fds[2] = {{connection, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0) {
        if (fds[1].revents)
            break;
        if (::read(connection, buffer.data(), buffer.size()) <= 0)
            break;
    }
    return 0;
}

// idle: a process without windows that does nothing.
int RunIdle() {
    Say("ready");
    while (WaitOnInput(Clock::now() + std::chrono::hours(1))) {
    }
    return 0;
}

// stream PORT RATE: sends RATE bytes a second to the loopback port.
int RunStream(int port, long rate) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 2;
    std::vector<char> chunk(static_cast<std::size_t>(rate / 10), 's');
    Say("ready");
    for (auto next = Clock::now(); WaitOnInput(next); next += kStep) {
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Processes of root and the system accounts are the system's own; tests that
    // need an ordinary process drop to the unprivileged account.
    if (!args.empty() && args[0] == "--nobody") {
        args.erase(args.begin());
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
    }
    if (args.size() >= 3 && args[0] == "window") {
        return RunWindow(args[1], args[2] == "resizable", {args.begin() + 3, args.end()});
    }
    if (args.size() == 3 && args[0] == "write")
        return RunWriter(args[1], std::stol(args[2]));
    if (args.size() == 1 && args[0] == "sink")
        return RunSink();
    if (args.size() == 1 && args[0] == "idle")
        return RunIdle();
    if (args.size() == 3 && args[0] == "stream") {
        return RunStream(std::stoi(args[1]), std::stol(args[2]));
    }
    std::fprintf(
        stderr,
        "usage: window TITLE resizable|fixed [second] [helpers] [deaf] | write PATH RATE | sink | "
        "idle | stream PORT RATE\n");
    return 1;
}
