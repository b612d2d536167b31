// An X client with one titled window that takes the close request. It prints
// "window <id>" once mapped and "close requested" when asked to close, then ends; it
// also ends when its standard input closes. Started by root, it runs as nobody, so its
// process counts as an app rather than a system process.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // only_if_exists is 0, so the atom is created when absent; XCB_ATOM_NONE comes back when the
    // request fails.
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string title = argc > 1 ? argv[1] : "Window client";
    // The group is changed first, since a process that has given up root can no longer change it;
    // exit code 4 marks the failure.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 4;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so errors are read from it; exit
    // code 2.
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Values go in the order of their mask bits: the background pixel, then the event mask.
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, 320, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        title.size(), title.data());
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    // _NET_WM_PID lets a window lister tie this window to the process.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    // Listing WM_DELETE_WINDOW in WM_PROTOCOLS makes a close request arrive as a client message
    // rather than the window being destroyed.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                        &deleteWindow);
    xcb_map_window(c, window);
    xcb_flush(c);
    // Printed after the flush, so the window exists on the server when the test reads its id.
    std::printf("window %u\n", window);
    std::fflush(stdout);

    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        // Events xcb has already queued leave the socket unreadable, so the queue is drained
        // before each poll.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // The 0x7f mask clears the bit set on events that another client sends, as close
            // requests are.
            const bool close = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                               message->type == protocols &&
                               message->data.data32[0] == deleteWindow;
            std::free(event);
            if (close) {
                std::printf("close requested\n");
                std::fflush(stdout);
                xcb_disconnect(c);
                return 0;
            }
        }
        if (xcb_connection_has_error(c))
            return 3;
        // The poll waits without a timeout; end of input or a read error ends the client with 0.
        if (::poll(fds, 2, -1) > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                return 0;
        }
    }
}
