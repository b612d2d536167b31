#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// Whether a list of 32-bit window ids holds `window`.
bool Listed(const QByteArray& windows, xcb_window_t window) {
    for (qsizetype at = 0; at + 4 <= windows.size(); at += 4) {
        xcb_window_t listed;
        std::memcpy(&listed, windows.constData() + at, 4);
        if (listed == window)
            return true;
    }
    return false;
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
        return !xcb_connection_has_error(m_connection) &&
               Listed(Property(m_connection, m_root, m_clientList, XCB_ATOM_WINDOW), m_window);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
};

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
    xcb_connection_t* connection = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> hold(connection,
                                                                            xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t clientList = InternAtom(connection, "_NET_CLIENT_LIST");
    const QByteArray wanted = title.toUtf8();
    QElapsedTimer clock;
    clock.start();
    do {
        const QByteArray clients = Property(connection, root, clientList, XCB_ATOM_WINDOW);
        for (qsizetype at = 0; at + 4 <= clients.size(); at += 4) {
            xcb_window_t window;
            std::memcpy(&window, clients.constData() + at, 4);
            if (Property(connection, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) == wanted)
                return true;
        }
        QThread::msleep(50);
    } while (clock.elapsed() < patienceMs);
    return false;
}
