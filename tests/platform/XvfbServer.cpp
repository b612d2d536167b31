#include "XvfbServer.h"

#include <xcb/xcb.h>

XvfbServer::XvfbServer(const QStringList& extraArguments) {
    // -displayfd 1 makes the server pick a free display and print its number.
    const QStringList arguments = {"-displayfd",  "1",         "-screen", "0",
                                   "1280x800x24", "-nolisten", "tcp"};
    // Servers started side by side (ctest runs test programs in parallel) may
    // race for one number, and the loser can print it before it gives up: a
    // server is kept only once a client can connect to it.
    for (int attempt = 0; attempt < 5 && m_display.isEmpty(); ++attempt) {
        Stop();
        m_process.start("Xvfb", extraArguments + arguments);
        if (!m_process.waitForStarted(5000))
            return;
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(10000))
            out += m_process.readAll();
        const QByteArray number = out.trimmed();
        if (number.isEmpty())
            continue;
        const QByteArray display = ":" + number;
        xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
        const bool accepted = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        if (accepted && m_process.state() == QProcess::Running)
            m_display = QString::fromLatin1(display);
    }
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
