#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings/SettingsPath.h"

namespace kestrin {
namespace {

class SettingsPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("work"));
        m_work = m_root.filePath("work");
        m_config = m_root.filePath("config");
    }

    void Place(const QString& name) const {
        QFile file(QDir(m_work).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_root;
    QString m_work;
    QString m_config;
};

TEST_F(SettingsPathTest, WithoutAFileInTheWorkingDirectoryTheUsersFolderHoldsIt) {
    const SettingsLocation location = ChooseSettingsLocation({}, m_work, m_config);
    EXPECT_EQ(location.path, m_config + "/kestrin/Kestrin.cfg");
    EXPECT_EQ(location.folderToCreate, m_config + "/kestrin");
    // Only chooses: nothing is created yet.
    EXPECT_FALSE(QDir(m_config).exists());
}

TEST_F(SettingsPathTest, AFileInTheWorkingDirectoryIsUsedAsBefore) {
    Place("Kestrin.cfg");
    const SettingsLocation location = ChooseSettingsLocation({}, m_work, m_config);
    EXPECT_EQ(location.path, m_work + "/Kestrin.cfg");
    EXPECT_TRUE(location.folderToCreate.isEmpty());
}

TEST_F(SettingsPathTest, OnlyTheExactNameCounts) {
    Place("kestrin.cfg");
    Place("Kestrin.cfg.tmp");
    EXPECT_EQ(ChooseSettingsLocation({}, m_work, m_config).path, m_config + "/kestrin/Kestrin.cfg");
}

TEST_F(SettingsPathTest, ADanglingLinkInTheWorkingDirectoryStillCounts) {
    // The user put it there; whether it may be opened is decided on opening.
    ASSERT_TRUE(QFile::link(m_root.filePath("nowhere"), QDir(m_work).filePath("Kestrin.cfg")));
    EXPECT_EQ(ChooseSettingsLocation({}, m_work, m_config).path, m_work + "/Kestrin.cfg");
}

TEST_F(SettingsPathTest, TheCommandLineWinsAndIsResolvedAgainstTheWorkingDirectory) {
    Place("Kestrin.cfg");
    const struct {
        QString option;
        QString expected;
    } cases[] = {
        {"mine.cfg", m_work + "/mine.cfg"},
        {"../other/./x.cfg", m_root.path() + "/other/x.cfg"},
        {"/etc/kestrin.cfg", "/etc/kestrin.cfg"},
    };
    for (const auto& c : cases) {
        const SettingsLocation location = ChooseSettingsLocation(c.option, m_work, m_config);
        EXPECT_EQ(location.path, c.expected);
        EXPECT_TRUE(location.folderToCreate.isEmpty()) << "never create a folder the user named";
    }
}

TEST_F(SettingsPathTest, WithoutAConfigurationFolderTheWorkingDirectoryIsUsed) {
    const SettingsLocation location = ChooseSettingsLocation({}, m_work, {});
    EXPECT_EQ(location.path, m_work + "/Kestrin.cfg");
    EXPECT_TRUE(location.folderToCreate.isEmpty());
}

}  // namespace
}  // namespace kestrin
