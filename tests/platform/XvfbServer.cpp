#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

XvfbServer::XvfbServer(const QStringList& extraArguments) {
    // -displayfd 1 makes the server pick a free display and print its number.
    // -noreset: by default the server resets when its last client leaves, and a
    // client connecting meanwhile (a window manager started right after the
    // program under test ended) is hung up on.
    QStringList arguments = {"-displayfd",  "1",         "-screen", "0",
                             "1280x800x24", "-nolisten", "tcp",     "-noreset"};
    m_process.start("Xvfb", extraArguments + arguments);
    if (!m_process.waitForStarted(5000))
        return;
    QByteArray out;
    while (!out.contains('\n') && m_process.waitForReadyRead(10000))
        out += m_process.readAll();
    const QByteArray number = out.trimmed();
    if (!number.isEmpty())
        m_display = ":" + QString::fromLatin1(number);
}

XvfbServer::~XvfbServer() {
    Stop();
}

void XvfbServer::Stop() {
    m_display.clear();
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                              nullptr),
        std::free);
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window ids of a list property.
std::vector<xcb_window_t> WindowIds(const QByteArray& list) {
    std::vector<xcb_window_t> windows(static_cast<std::size_t>(list.size()) / 4);
    if (!windows.empty())
        std::memcpy(windows.data(), list.constData(), windows.size() * 4);
    return windows;
}

// The property's bytes, or none when it is missing or unreadable.
QByteArray Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type) {
    if (property == XCB_ATOM_NONE)
        return {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr),
        std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// A small window of our own, mapped before the window manager starts: once the
// manager lists it among its clients, it is managing the screen. Its
// announcement on the root window comes too early for that: openbox now and
// then never takes a window mapped right after it.
class ProbeWindow {
public:
    explicit ProbeWindow(const QString& display)
        : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        m_clientList = InternAtom(m_connection, "_NET_CLIENT_LIST");
    }
    ~ProbeWindow() { xcb_disconnect(m_connection); }
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    bool Managed() const {
        if (xcb_connection_has_error(m_connection))
            return false;
        const auto clients =
            WindowIds(Property(m_connection, m_root, m_clientList, XCB_ATOM_WINDOW));
        return std::find(clients.begin(), clients.end(), m_window) != clients.end();
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
};

// True once `wanted` holds for one of the window manager's clients on `display`.
bool WaitForClient(const QString& display,
                   const std::function<bool(xcb_connection_t*, xcb_window_t)>& wanted,
                   int patienceMs) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> hold(connection,
                                                                            xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t clientList = InternAtom(connection, "_NET_CLIENT_LIST");
    QElapsedTimer clock;
    clock.start();
    do {
        for (const xcb_window_t client :
             WindowIds(Property(connection, root, clientList, XCB_ATOM_WINDOW))) {
            if (wanted(connection, client))
                return true;
        }
        QThread::msleep(50);
    } while (clock.elapsed() < patienceMs);
    return false;
}

}  // namespace

bool XvfbServer::StartOpenbox(QProcess& manager, int patienceMs,
                              const QStringList& arguments) const {
    if (!IsRunning())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    manager.setProcessEnvironment(env);
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ProbeWindow probe(m_display);
        manager.start("openbox", arguments);
        if (!manager.waitForStarted(5000))
            return false;  // not installed
        QElapsedTimer clock;
        clock.start();
        // waitForFinished, not state(): without an event loop QProcess only
        // notices the end of its child while waiting for it.
        bool ended = false;
        while (clock.elapsed() < patienceMs && !ended) {
            if (probe.Managed())
                return true;
            ended = manager.waitForFinished(50);
        }
        if (!ended) {
            manager.kill();
            manager.waitForFinished(5000);
        }
        qWarning("openbox %s before it managed the screen (exit %d); starting it again",
                 ended ? "ended" : "stalled", manager.exitCode());
    }
    return false;
}

bool XvfbServer::WaitUntilManaged(const QString& title, int patienceMs) const {
    if (!IsRunning())
        return false;
    const QByteArray wanted = title.toUtf8();
    return WaitForClient(
        m_display,
        [&wanted](xcb_connection_t* connection, xcb_window_t window) {
            return Property(connection, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) ==
                   wanted;
        },
        patienceMs);
}

bool XvfbServer::WaitUntilManaged(std::uint32_t window, int patienceMs) const {
    if (!IsRunning())
        return false;
    return WaitForClient(
        m_display, [window](xcb_connection_t*, xcb_window_t client) { return client == window; },
        patienceMs);
}
