#include "XvfbServer.h"

XvfbServer::XvfbServer(const QStringList& extraArguments) {
    // -displayfd 1 makes the server pick a free display and print its number.
    QStringList arguments = {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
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
