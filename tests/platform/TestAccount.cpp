#include "TestAccount.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

// useradd and userdel lock the account files; another test may hold them a moment.
bool RunAccountTool(const QString& tool, const QStringList& arguments) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess process;
        process.start(tool, arguments);
        if (!process.waitForFinished(30000))
            return false;
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

QList<pid_t> ProcessesOf(uid_t uid) {
    QList<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        struct stat info {};
        if (!number || ::stat(("/proc/" + entry).toLocal8Bit().constData(), &info) != 0 ||
            info.st_uid != uid)
            continue;
        // A zombie cannot be ended, only reaped by its parent.
        QFile stat("/proc/" + entry + "/stat");
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        const qsizetype close = line.lastIndexOf(") ");
        if (close < 0 || line.mid(close + 2, 1) != "Z")
            pids.append(pid);
    }
    return pids;
}

}  // namespace

TestAccount::TestAccount(const QString& prefix) {
    if (::geteuid() != 0) {
        const passwd* self = ::getpwuid(::geteuid());
        if (!self)
            return;
        m_name = QString::fromLocal8Bit(self->pw_name);
        m_uid = self->pw_uid;
        m_gid = self->pw_gid;
        m_valid = true;
        return;
    }
    m_name = prefix + QString::number(::getpid());
    if (::getpwnam(m_name.toLocal8Bit().constData()) == nullptr) {
        if (!RunAccountTool(QStringLiteral("useradd"),
                            {QStringLiteral("-M"), QStringLiteral("-s"),
                             QStringLiteral("/usr/sbin/nologin"), m_name}))
            return;
    }
    m_created = true;
    const passwd* account = ::getpwnam(m_name.toLocal8Bit().constData());
    if (!account)
        return;
    m_uid = account->pw_uid;
    m_gid = account->pw_gid;
    m_valid = true;
}

TestAccount::~TestAccount() {
    if (!m_created)
        return;
    EndItsProcesses();
    RunAccountTool(QStringLiteral("userdel"), {m_name});
}

void TestAccount::EndItsProcesses() const {
    if (!m_created || m_uid == 0)
        return;
    for (int round = 0; round < 50; ++round) {
        const QList<pid_t> pids = ProcessesOf(m_uid);
        if (pids.isEmpty())
            return;
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
        QThread::msleep(20);
    }
}
