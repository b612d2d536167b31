#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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

private:
    QProcess m_process;
    QString m_display;
};
