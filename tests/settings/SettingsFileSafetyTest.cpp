#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "settings/SettingsFile.h"
#include "settings/SettingsStore.h"

namespace kestrin {
namespace {

// Real files in a private folder: what sits at Kestrin.cfg, and a file
// outside it that a link may point at.
class SettingsFileSafetyTest : public ::testing::Test {
protected:
    QString Path() const { return m_dir.filePath(kSettingsFileName); }
    QString Outside() const { return m_outside.filePath("precious"); }

    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray ValidImage(std::int32_t left) {
        SettingsRecord record;
        ApplyDefaultSettings(record);
        record.windowRect = {left, 20, left + 700, 620};
        record.selectedTab = 4;
        QByteArray image(34, '\0');
        const SettingsBytes bytes = SerializeSettings(record);
        return image.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static struct stat Lstat(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        return st;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
};

// Whatever is at the path that is not a regular file: nothing is read from
// it, nothing written through it, the entry itself stays, and the reason is
// given once.
TEST_F(SettingsFileSafetyTest, NoRegularFileIsNeitherReadNorWrittenThrough) {
    struct Case {
        const char* name;
        std::function<bool(const QString& path, const QString& outside)> make;
        const char* why;
    };
    const Case cases[] = {
        {"symbolic link to a settings file outside",
         [](const QString& path, const QString& outside) {
             Write(outside, ValidImage(300));
             return QFile::link(outside, path);
         },
         "is a symbolic link"},
        {"symbolic link to a device",
         [](const QString& path, const QString&) { return QFile::link("/dev/zero", path); },
         "is a symbolic link"},
        {"dangling symbolic link",
         [](const QString& path, const QString& outside) { return QFile::link(outside, path); },
         "is a symbolic link"},
        {"named pipe without a writer",
         [](const QString& path, const QString&) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
         },
         "is a named pipe"},
        {"folder", [](const QString& path, const QString&) { return QDir().mkdir(path); },
         "is a folder"},
        {"device node (needs root)",
         [](const QString& path, const QString&) {
             return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) ==
                    0;
         },
         "is a device"},
    };
    SettingsRecord defaults;
    PresetSettings(defaults);
    ApplyDefaultSettings(defaults);
    CleanSettings(defaults);
    defaults.processColumns[0].visible = 1;
    for (const Case& c : cases) {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        QFile::remove(Outside());
        if (!c.make(Path(), Outside())) {
            if (geteuid() != 0)
                continue;  // only root may make device nodes
            FAIL() << c.name;
        }
        const QByteArray outsideBefore = Bytes(Outside());
        const struct stat before = Lstat(Path());

        QStringList said;
        SettingsStore store(Path(), [&](const QString& text) { said << text; });
        SettingsRecord record;
        store.Load(record);
        EXPECT_EQ(record, defaults) << c.name;
        record.selectedTab = 2;
        EXPECT_FALSE(store.Save(record)) << c.name;
        EXPECT_FALSE(store.Save(record)) << c.name;

        ASSERT_EQ(said.size(), 1) << c.name;
        EXPECT_TRUE(said[0].contains(c.why)) << c.name << ": " << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(kSettingsFileName)) << said[0].toStdString();
        const struct stat after = Lstat(Path());
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(Bytes(Outside()), outsideBefore) << c.name;
        EXPECT_EQ(
            QDir(m_dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                .size(),
            1)
            << c.name << ": a file was left beside it";
    }
}

TEST_F(SettingsFileSafetyTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
    for (QFile::Permissions permissions : {QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther,
                                           QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup,
                                           QFile::ReadOwner | QFile::WriteOwner}) {
        QFile::remove(Path());
        Write(Path(), ValidImage(100));
        ASSERT_TRUE(QFile::setPermissions(Path(), permissions));
        const mode_t mode = Lstat(Path()).st_mode;

        SettingsStore store(Path(),
                            [](const QString& text) { ADD_FAILURE() << text.toStdString(); });
        SettingsRecord record;
        store.Load(record);
        record.windowRect = {1, 2, 501, 402};
        ASSERT_TRUE(store.Save(record));
        EXPECT_EQ(Lstat(Path()).st_mode, mode) << std::oct << mode;
        SettingsRecord saved;
        LoadSettingsRecord(Path(), saved);
        EXPECT_EQ(saved.windowRect, (WindowRect{1, 2, 501, 402}));
    }
}

TEST_F(SettingsFileSafetyTest, HardLinkedFileIsReadButNotPartedFromItsOtherName) {
    const QByteArray original = ValidImage(300);
    Write(Outside(), original);
    ASSERT_EQ(
        ::link(QFile::encodeName(Outside()).constData(), QFile::encodeName(Path()).constData()), 0);

    QStringList said;
    SettingsStore store(Path(), [&](const QString& text) { said << text; });
    SettingsRecord record;
    store.Load(record);
    EXPECT_EQ(record.windowRect, (WindowRect{300, 20, 1000, 620}));
    EXPECT_TRUE(said.isEmpty());
    record.windowRect = {0, 0, 400, 300};
    EXPECT_FALSE(store.Save(record));
    EXPECT_FALSE(store.Save(record));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("hard links")) << said[0].toStdString();
    EXPECT_EQ(Bytes(Path()), original);
    EXPECT_EQ(Bytes(Outside()), original);
    EXPECT_EQ(Lstat(Path()).st_nlink, 2u);
}

TEST_F(SettingsFileSafetyTest, FileThatBecomesALinkAfterLoadingIsNotSavedThrough) {
    Write(Path(), ValidImage(100));
    QStringList said;
    SettingsStore store(Path(), [&](const QString& text) { said << text; });
    SettingsRecord record;
    store.Load(record);
    Write(Outside(), "keep me");
    ASSERT_TRUE(QFile::remove(Path()));
    ASSERT_TRUE(QFile::link(Outside(), Path()));

    EXPECT_FALSE(store.Save(record));
    EXPECT_EQ(Bytes(Outside()), "keep me");
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("symbolic link"));
}

// A file that is there but cannot be read holds the user's settings all the same: the
// run goes on with the defaults, says why once, and never writes over it. Root reads
// every file, so the unreadable file is the memory file of a process, whose first page
// reads as an I/O error; an ordinary user's mode-0000 file is the second case.
TEST_F(SettingsFileSafetyTest, AFileThatCannotBeReadIsNeverReplaced) {
    struct Case {
        QString path;
        const char* why;
    };
    std::vector<Case> cases = {{"/proc/self/mem", "cannot be read (Input/output error)"}};
    if (geteuid() != 0) {
        Write(Path(), ValidImage(100));
        ASSERT_TRUE(QFile::setPermissions(Path(), QFile::WriteOwner));
        cases.push_back({Path(), "cannot be read (Permission denied)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QStringList said;
        SettingsStore store(c.path, [&](const QString& text) { said << text; });
        SettingsRecord record;
        store.Load(record);
        EXPECT_EQ(record.windowRect, (WindowRect{0, 0, 690, 590}));
        record.selectedTab = 2;
        EXPECT_FALSE(store.Save(record));
        EXPECT_FALSE(store.Save(record));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(c.why)) << said[0].toStdString();
    }
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(Bytes(Path()), ValidImage(100));
    }
}

// Closing the window and leaving the program both save; the second writes nothing.
TEST_F(SettingsFileSafetyTest, ASecondSaveOfTheSameSettingsWritesNothing) {
    SettingsStore store(Path());
    SettingsRecord record;
    store.Load(record);
    ASSERT_TRUE(store.Save(record));
    const ino_t first = Lstat(Path()).st_ino;
    ASSERT_TRUE(store.Save(record));
    EXPECT_EQ(Lstat(Path()).st_ino, first) << "the file was replaced again";
    record.selectedTab = 3;
    ASSERT_TRUE(store.Save(record));
    EXPECT_NE(Lstat(Path()).st_ino, first);
}

// A run killed between writing its new file and renaming it leaves that file beside
// the settings; the next run removes such leftovers of its own pattern, and only those.
TEST_F(SettingsFileSafetyTest, LeftoversOfAnInterruptedSaveGoAtTheNextStart) {
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const auto make = [&](const QString& name, bool aged) {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        if (aged)
            EXPECT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    make("Kestrin.cfg.k3x9a0", true);   // a leftover: goes
    make("Kestrin.cfg.q0q0q0", false);  // being written right now: stays
    make("Kestrin.cfg.ABCDEF", true);   // not the pattern: stays
    make("Kestrin.cfg.k3x9a", true);    // too short: stays
    make("Other.cfg.k3x9a0", true);     // another file's: stays
    ASSERT_TRUE(QFile::link(Outside(), m_dir.filePath("Kestrin.cfg.link00")));  // a link: stays
    SettingsStore store(Path());
    SettingsRecord record;
    store.Load(record);
    QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{"Kestrin.cfg.ABCDEF", "Kestrin.cfg.k3x9a", "Kestrin.cfg.link00",
                                 "Kestrin.cfg.q0q0q0", "Other.cfg.k3x9a0"}));
}

// A save that the system refuses says why once: the folder is a file (as when
// XDG_CONFIG_HOME names one), or the path is longer than the system takes.
TEST_F(SettingsFileSafetyTest, ASaveTheSystemRefusesSaysWhyOnce) {
    Write(m_dir.filePath("file"), "not a folder");
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {m_dir.filePath("file/Kestrin.cfg"), "cannot be written (Not a directory)"},
        {m_dir.filePath(QString(4300, QLatin1Char('d')) + "/Kestrin.cfg"),
         "cannot be written (File name too long)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QStringList said;
        SettingsStore store(c.path, [&](const QString& text) { said << text; });
        SettingsRecord record;
        store.Load(record);
        EXPECT_FALSE(store.Save(record));
        record.selectedTab = 2;
        EXPECT_FALSE(store.Save(record));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(c.why)) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("the settings are not saved")) << said[0].toStdString();
    }
}

}  // namespace
}  // namespace kestrin
