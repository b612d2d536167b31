#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>

// A private virtual X display for the length of a test.
class XvfbServer {
public:
    // extraArguments go to the server, e.g. {":57"} for a fixed display or
    // {"-extension", "X-Resource"} to switch an extension off.
    explicit XvfbServer(const QStringList& extraArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool IsRunning() const { return !m_display.isEmpty(); }
    // ":N"
    QString Display() const { return m_display; }
    void Stop();
    // The server's process, e.g. to stop it with SIGSTOP as a frozen display.
    qint64 Pid() const { return m_process.processId(); }

    // Starts openbox (with `arguments`) in `manager` on this display and returns
    // true once it manages windows. A start that has not within `patienceMs` is
    // ended and tried again: on a loaded machine openbox now and then stalls.
    bool StartOpenbox(QProcess& manager, int patienceMs,
                      const QStringList& arguments = {"--sm-disable"}) const;

    // True once the window manager lists a client titled `title` (WM_NAME), or
    // the client with that window id.
    bool WaitUntilManaged(const QString& title, int patienceMs) const;
    bool WaitUntilManaged(std::uint32_t window, int patienceMs) const;

private:
    QProcess m_process;
    QString m_display;
};
