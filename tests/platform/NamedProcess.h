#pragma once

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace kestrin::platform::test {

// A running program of a name no other process has: sleep started under another name,
// so the kernel names it so. Ended when the object goes, or by End().
class NamedProcess {
public:
    // uid >= 0 (with root): the program runs as that user, e.g. 65534 (nobody), an
    // ordinary user's program where root's count as the system's.
    explicit NamedProcess(const QString& name, int uid = -1) {
        const QString program = m_dir.filePath(name);
        if (!m_dir.isValid() || !QFile::link(QStringLiteral("/bin/sleep"), program))
            return;
        if (uid < 0 || ::geteuid() != 0) {
            m_process.start(program, {QStringLiteral("600")});
            m_process.waitForStarted(5000);
            return;
        }
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) |
                                                QFileDevice::ExeOther | QFileDevice::ReadOther);
        m_process.start(
            QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
             QStringLiteral("--clear-groups"), program, QStringLiteral("600")});
        m_process.waitForStarted(5000);
        // setpriv runs as root until it has changed user and started the program.
        const QString proc = QStringLiteral("/proc/%1").arg(m_process.processId());
        for (int i = 0; i < 500 && QFileInfo(proc).ownerId() != static_cast<uint>(uid); ++i)
            m_process.waitForFinished(10);
    }
    ~NamedProcess() { End(); }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    // The name is this test process's PID and a word, so parallel tests never share one.
    static QString UniqueName(const QString& word) { return word + QString::number(::getpid()); }

    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }
    QProcess& Process() { return m_process; }
    void End() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

}  // namespace kestrin::platform::test
