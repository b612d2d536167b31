#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "platform/UserFolders.h"

namespace kestrin::platform {
namespace {

// Sets or clears an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

TEST(UserFoldersTest, ConfigFolderFollowsTheBaseDirectoryRules) {
    const struct {
        std::optional<QByteArray> configHome;
        std::optional<QByteArray> home;
        QString expected;
    } cases[] = {
        {"/srv/cfg", "/home/ann", "/srv/cfg"},
        {"/srv/cfg/", "/home/ann", "/srv/cfg"},
        {std::nullopt, "/home/ann", "/home/ann/.config"},
        {"", "/home/ann", "/home/ann/.config"},
        // A relative value is ignored, or the file would follow the working directory.
        {"cfg", "/home/ann", "/home/ann/.config"},
        {"./cfg", "/home/ann/", "/home/ann/.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configHome.value_or("(unset)").toStdString());
        ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserConfigFolder(), c.expected);
    }
}

TEST(UserFoldersTest, WithoutHomeTheAccountsHomeIsUsed) {
    ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    const QString folder = UserConfigFolder();
    // Every account this runs under has a home in the password database.
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith('/'));
    EXPECT_TRUE(folder.endsWith("/.config"));
}

TEST(UserFoldersTest, CreatesMissingFoldersForTheUserAlone) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString target = root.filePath("a/b/kestrin");
    const mode_t oldMask = ::umask(022);
    EXPECT_TRUE(CreateUserFolder(target));
    ::umask(oldMask);
    for (const QString& folder : {root.filePath("a"), root.filePath("a/b"), target}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
    // Existing folders are fine; a file in the way is not.
    EXPECT_TRUE(CreateUserFolder(target));
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(CreateUserFolder(root.filePath("file/kestrin")));
    EXPECT_FALSE(CreateUserFolder(root.filePath("file")));
}

}  // namespace
}  // namespace kestrin::platform
