#pragma once

#include <pwd.h>

#include <QProcess>
#include <QStringList>

namespace kestrin::test {

// True once the machine has a user `name` without home or login shell, made
// here when missing (needs root): the owner of the other user's processes.
inline bool EnsureLoginlessUser(const char* name) {
    if (::getpwnam(name) != nullptr)
        return true;
    QProcess add;
    add.start("useradd", {"-M", "-s", "/usr/sbin/nologin", name});
    return add.waitForFinished(30000) && add.exitStatus() == QProcess::NormalExit &&
           add.exitCode() == 0;
}

}  // namespace kestrin::test
