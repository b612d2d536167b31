#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A private headless compositor for the length of a test, run as the given user with a
// runtime folder of its own (mode 0700, the user's). sway has Xwayland on demand: Wayland
// clients and X clients (through Xwayland) run in it as that user, and the compositor's
// own view of them comes from its IPC (swaymsg -t get_tree). weston stands for the
// desktops that show clients no window list: it has neither Xwayland nor an IPC here.
// Everything it started goes with it.
class HeadlessCompositor {
public:
    enum class Kind { Sway, Weston };

    // A window as the compositor has it.
    struct View {
        qint64 id = 0;   // the compositor's container id
        QString appId;   // Wayland clients
        QString xClass;  // X clients
        QString name;    // title
        QString shell;   // "xdg_shell" or "xwayland"
        qint64 pid = 0;
        bool focused = false;
        bool visible = false;
        bool fullscreen = false;
        QString workspace;  // "__i3_scratch" for a window in the scratchpad
    };

    // Runs the compositor as `user` (an account name; needs root unless it is the
    // caller's own).
    explicit HeadlessCompositor(const QString& user, Kind kind = Kind::Sway);
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // The compositor is installed at all; tests skip without it.
    static bool IsInstalled(Kind kind = Kind::Sway);

    bool IsRunning() const { return m_running; }
    // Why it is not running, for the test's message.
    QString Failure() const { return m_failure; }

    QString RuntimeDir() const { return m_runtimeDir; }
    // Absolute path of the Wayland socket: a WAYLAND_DISPLAY that needs no runtime folder.
    QString WaylandSocket() const { return m_waylandSocket; }
    QString IpcSocket() const { return m_ipcSocket; }  // SWAYSOCK
    // The X display of its Xwayland, ":N"; empty when sway has none.
    QString XDisplay() const { return m_xDisplay; }
    qint64 Pid() const;

    // The environment of a client in the session: the user's, with the session's
    // variables (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, DISPLAY, SWAYSOCK).
    QProcessEnvironment ClientEnvironment() const;

    // Lets the test's own user use the X display too: Xwayland takes only its user's
    // clients. False without xhost (apt-get install x11-xserver-utils).
    bool LetCallerUseX();

    // Starts a program in the session as the user, e.g. {"foot"} or {"xlogo"}; its PID,
    // 0 when it did not start. It is ended with the server, or by EndClient.
    qint64 StartClient(const QStringList& command);
    void EndClient(qint64 pid);

    // swaymsg with these arguments against this sway; its standard output.
    QByteArray Message(const QStringList& arguments) const;
    QJsonObject Tree() const;
    std::vector<View> Views() const;
    // Waits until a view fits; the last views seen when none did within the patience.
    bool WaitForView(const std::function<bool(const View&)>& wanted, int patienceMs) const;

    // Ends the compositor (and with it its clients' connections) now.
    void Stop();

private:
    bool Start();
    QProcess* Launch(const QStringList& command, const QProcessEnvironment& environment);

    QString m_user;
    Kind m_kind = Kind::Sway;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_asOther = false;  // setpriv changes to the user
    QString m_runtimeDir;
    QString m_waylandSocket;
    QString m_ipcSocket;
    QString m_xDisplay;
    QString m_failure;
    bool m_running = false;
    std::unique_ptr<QProcess> m_compositor;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};
