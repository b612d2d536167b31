#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <vector>

#include "platform/UserFolders.h"

namespace kestrin::platform {
namespace {

QString HomeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return QString::fromLocal8Bit(found->pw_dir);
    }
    return {};
}

}  // namespace

QString UserConfigFolder() {
    // Relative values are to be ignored, so a stray setting never puts the
    // file wherever the program happened to start.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(configHome))
        return QDir::cleanPath(configHome);
    const QString home = HomeFolder();
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.config"));
}

bool CreateUserFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return false;
    qsizetype from = clean.startsWith('/') ? 1 : 0;
    while (true) {
        const qsizetype slash = clean.indexOf('/', from);
        const QByteArray part = QFile::encodeName(slash < 0 ? clean : clean.left(slash));
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
        from = slash + 1;
    }
    struct stat info {};
    return ::stat(QFile::encodeName(clean).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace kestrin::platform
