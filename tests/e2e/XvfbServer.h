#pragma once

#include <QProcess>
#include <QString>

// A private virtual X display for the length of a test.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    bool IsRunning() const { return !m_display.isEmpty(); }
    // ":N"
    QString Display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};
