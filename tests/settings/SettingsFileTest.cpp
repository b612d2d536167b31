#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>

#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    QString Path() const { return m_dir.filePath(kSettingsFileName); }

    void WriteRaw(const QByteArray& bytes) const {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadRaw() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QByteArray Header(const char* text) {
        QByteArray header;
        for (int i = 0; i < 16; ++i)
            header.append(text[i]).append('\0');
        return header.append(2, '\0');
    }
    static QByteArray Image(const SettingsRecord& r) {
        const SettingsBytes b = SerializeSettings(r);
        return QByteArray(reinterpret_cast<const char*>(b.data()), b.size());
    }
    SettingsRecord Load() const {
        SettingsRecord r;
        LoadSettingsRecord(Path(), r);
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
    const SettingsRecord r = Load();
    EXPECT_EQ(r.windowRect, (WindowRect{0, 0, 690, 590}));
    EXPECT_EQ(r.updateInterval, 1.0f);
    EXPECT_EQ(r.selectedTab, 0);
    EXPECT_EQ(r.fullDetails, 0);
    EXPECT_EQ(r.showItemGraphs, 1);

    const int processShown[] = {123, 0, 123, 0, 0, 0, 0, 123, 123, 123, 123};
    const int processAlign[] = {0, 0, 0, 0, 2, 0, 0, 2, 2, 2, 2};
    for (std::size_t i = 0; i < kProcessColumnCount; ++i) {
        EXPECT_EQ(r.processColumns[i].width, processShown[i]) << i;
        EXPECT_EQ(r.processColumns[i].visible, processShown[i] ? 1 : 0) << i;
        EXPECT_EQ(r.processColumns[i].isResource, i >= 7 ? 1 : 0) << i;
        EXPECT_EQ(r.processColumns[i].align, processAlign[i]) << i;
    }
    const int userShown[] = {123, 0, 0, 0, 123, 123, 123, 123, 123};
    for (std::size_t i = 0; i < kUserColumnCount; ++i) {
        EXPECT_EQ(r.userColumns[i].width, userShown[i]) << i;
        EXPECT_EQ(r.userColumns[i].isResource, i >= 5 ? 1 : 0) << i;
        EXPECT_EQ(r.userColumns[i].align, i >= 5 ? 2 : 0) << i;
    }
    for (std::size_t i = 0; i < kDetailsColumnCount; ++i) {
        const bool shown = i <= 4 || i == 6 || i == 11 || i == 31;
        EXPECT_EQ(r.detailsColumns[i].width, shown ? 123 : 0) << i;
        EXPECT_EQ(r.detailsColumns[i].visible, shown ? 1 : 0) << i;
        EXPECT_EQ(r.detailsColumns[i].align, i >= 6 && i <= 27 ? 2 : 0) << i;
    }
}

TEST_F(SettingsFileTest, HeaderOnlyFileKeepsThePresetsAndTakesTheDefaultColumns) {
    WriteRaw(Header("KESTRINSTATEFILE"));
    const SettingsRecord r = Load();
    EXPECT_EQ(r.updateInterval, 1.0f);
    EXPECT_EQ(r.selectedTab, 0);
    EXPECT_EQ(r.fullDetails, 0);
    EXPECT_EQ(r.showItemGraphs, 1);
    // Lists whose columns all read as zero width could never show a column again.
    SettingsRecord defaults;
    ApplyDefaultSettings(defaults);
    EXPECT_EQ(r.processColumns, defaults.processColumns);
    EXPECT_EQ(r.detailsColumns, defaults.detailsColumns);
    EXPECT_EQ(r.userColumns, defaults.userColumns);
    // A rectangle with no area would give an invisible window.
    EXPECT_EQ(r.windowRect, (WindowRect{0, 0, 690, 590}));
}

TEST_F(SettingsFileTest, ShortFileReplacesOnlyTheLeadingBytes) {
    SettingsRecord stored;
    stored.windowRect = {10, 20, 810, 620};
    stored.selectedTab = 3;
    WriteRaw(Header("KESTRINSTATEFILE") + Image(stored).left(17));
    const SettingsRecord r = Load();
    EXPECT_EQ(r.windowRect, stored.windowRect);
    EXPECT_EQ(r.selectedTab, 3);
    EXPECT_EQ(r.updateInterval, 1.0f);
    EXPECT_EQ(r.showItemGraphs, 1);
}

TEST_F(SettingsFileTest, ForeignHeaderAndExcessBytesAreAccepted) {
    SettingsRecord stored;
    ApplyDefaultSettings(stored);
    stored.windowRect = {5, 6, 505, 406};
    stored.updateInterval = -1.0f;
    stored.fullDetails = 1;
    WriteRaw(Header("DDDDDDDDDDDDDDDD") + Image(stored) + QByteArray(100, 'x'));
    const SettingsRecord r = Load();
    EXPECT_EQ(r.windowRect, stored.windowRect);
    EXPECT_EQ(r.updateInterval, -1.0f);
    EXPECT_EQ(r.fullDetails, 1);
}

TEST_F(SettingsFileTest, ValidFileLoadsAndSavesByteForByte) {
    SettingsRecord stored;
    ApplyDefaultSettings(stored);
    stored.selectedTab = 3;
    stored.processColumns[7].totalText = {u'9', u'9', u'%', 0, 0};
    stored.pad17 = {1, 2, 3};
    stored.reserved816[2] = 0x55;
    const QByteArray original = Header("KESTRINSTATEFILE") + Image(stored);
    WriteRaw(original);

    SettingsRecord r;
    LoadSettingsRecord(Path(), r);
    ASSERT_TRUE(WriteSettingsFile(Path(), r));
    const QByteArray saved = ReadRaw();
    ASSERT_EQ(saved.size(), static_cast<qsizetype>(kSettingsFileSize));
    EXPECT_EQ(saved, original);
}

// Options live in bytes 785 to 788 of the record, which older versions wrote as
// zeros: such a file keeps the grouped Processes list, no tray and absolute resource
// values, and every byte.
TEST_F(SettingsFileTest, OptionsInFormerlyReservedBytesLoadAndOlderFilesKeepTheirBehaviour) {
    SettingsRecord stored;
    ApplyDefaultSettings(stored);
    stored.fullDetails = 1;
    const QByteArray older = Header("KESTRINSTATEFILE") + Image(stored);
    ASSERT_EQ(older.mid(34 + 785, 27), QByteArray(27, '\0'));
    const auto with = [&older](int offset, char value) {
        QByteArray file = older;
        file[34 + offset] = value;
        return file;
    };
    struct Case {
        const char* name;
        QByteArray file;
        std::uint8_t flatProcessList;
        std::uint8_t hideWhenMinimized;
        std::uint8_t processShares;
        std::uint8_t userShares;
    } cases[] = {
        {"older", older, 0, 0, 0, 0},
        {"ends before the options", older.left(34 + 785), 0, 0, 0, 0},
        {"ends before the users' values", older.left(34 + 788), 0, 0, 0, 0},
        {"flat list", with(785, 1), 1, 0, 0, 0},
        {"hide when minimized", with(786, 1), 0, 1, 0, 0},
        {"memory and network shares", with(787, kShareMemory | kShareNetwork), 0, 0, 5, 0},
        {"users' disk share", with(788, kShareDisk), 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(c.file);
        const SettingsRecord r = Load();
        EXPECT_EQ(r.flatProcessList, c.flatProcessList);
        EXPECT_EQ(r.hideWhenMinimized, c.hideWhenMinimized);
        EXPECT_EQ(r.processShares, c.processShares);
        EXPECT_EQ(r.userShares, c.userShares);
        EXPECT_EQ(r.fullDetails, 1);
        ASSERT_TRUE(WriteSettingsFile(Path(), r));
        if (c.file.size() == older.size())
            EXPECT_EQ(ReadRaw(), c.file);
    }
}

TEST_F(SettingsFileTest, SaveIntoAMissingDirectoryFailsAndWritesNothing) {
    SettingsRecord r;
    ApplyDefaultSettings(r);
    const QString path = m_dir.filePath("no-such-dir/Kestrin.cfg");
    EXPECT_FALSE(WriteSettingsFile(path, r));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(SettingsFileTest, UnusableValuesAreCleanedInMemoryOnly) {
    SettingsRecord stored;
    ApplyDefaultSettings(stored);
    stored.updateInterval = std::numeric_limits<float>::quiet_NaN();
    stored.selectedTab = 9;
    stored.cpuGraphMode = 7;
    stored.processColumns[3].totalText = {u'1', u'2', u'3', u'4', u'5'};
    stored.processColumns[4].width = -40;
    stored.userColumns[2].align = 200;
    stored.detailsColumns[5].width = -1;
    stored.detailsColumns[6].align = 3;
    stored.windowRect = {100, 100, 100, 400};
    const QByteArray original = Header("KESTRINSTATEFILE") + Image(stored);
    WriteRaw(original);

    const SettingsRecord r = Load();
    EXPECT_EQ(r.updateInterval, 1.0f);
    EXPECT_EQ(r.selectedTab, 0);
    EXPECT_EQ(r.cpuGraphMode, 0);
    EXPECT_EQ(r.processColumns[3].totalText[3], u'4');
    EXPECT_EQ(r.processColumns[3].totalText[4], u'\0');
    EXPECT_EQ(r.processColumns[4].width, 0);
    EXPECT_EQ(r.userColumns[2].align, 0);
    EXPECT_EQ(r.detailsColumns[5].width, 0);
    EXPECT_EQ(r.detailsColumns[6].align, 0);
    EXPECT_EQ(r.windowRect, (WindowRect{0, 0, 690, 590}));
    EXPECT_EQ(ReadRaw(), original);
}

TEST_F(SettingsFileTest, IntervalsTheProgramKnowsAreKept) {
    for (float interval : {0.5f, 1.0f, 4.0f, -1.0f, 2.0f, -0.5f}) {
        SettingsRecord stored;
        ApplyDefaultSettings(stored);
        stored.updateInterval = interval;
        WriteRaw(Header("KESTRINSTATEFILE") + Image(stored));
        const bool known =
            interval == 0.5f || interval == 1.0f || interval == 4.0f || interval == -1.0f;
        EXPECT_EQ(Load().updateInterval, known ? interval : 1.0f) << interval;
    }
}

// Each case damages one list of a valid file; only that list takes its defaults.
TEST_F(SettingsFileTest, ListWithoutAShownColumnOrANameWidthTakesItsDefaultColumns) {
    enum List { kProcesses, kDetails, kUsers, kNone };
    struct Case {
        const char* name;
        List repaired;
        void (*damage)(SettingsRecord&);
    };
    const Case cases[] = {
        {"every Processes width 0", kProcesses,
         [](SettingsRecord& r) {
             for (auto& c : r.processColumns)
                 c.width = 0;
         }},
        {"Processes Name 0 wide, others shown", kProcesses,
         [](SettingsRecord& r) { r.processColumns[0].width = 0; }},
        {"Details Name 0 wide and visible", kDetails,
         [](SettingsRecord& r) {
             r.detailsColumns[0] = {0, 1, 0, {}};
         }},
        {"every Details width negative", kDetails,
         [](SettingsRecord& r) {
             for (auto& c : r.detailsColumns)
                 c.width = -5;
         }},
        {"every Users width 0 but marked visible", kUsers,
         [](SettingsRecord& r) {
             for (auto& c : r.userColumns)
                 c = {0, 1, {}, 1, {}, 2, 0};
         }},
        {"only the Name columns shown", kNone,
         [](SettingsRecord& r) {
             for (std::size_t i = 1; i < kProcessColumnCount; ++i)
                 r.processColumns[i].width = 0;
             for (std::size_t i = 1; i < kDetailsColumnCount; ++i)
                 r.detailsColumns[i].width = 0;
             for (std::size_t i = 1; i < kUserColumnCount; ++i)
                 r.userColumns[i].width = 0;
         }},
        {"odd widths, Name shown", kNone,
         [](SettingsRecord& r) {
             r.processColumns[0].width = 1;
             r.detailsColumns[0].width = 7;
             r.userColumns[0].width = 40000;
         }},
    };
    SettingsRecord defaults;
    ApplyDefaultSettings(defaults);
    for (const Case& c : cases) {
        SettingsRecord stored = defaults;
        stored.windowRect = {10, 10, 600, 500};
        stored.detailsColumns[7] = {55, 0, 2, {}};
        stored.processColumns[5].width = 80;
        stored.userColumns[2].width = 66;
        c.damage(stored);
        WriteRaw(Header("KESTRINSTATEFILE") + Image(stored));
        const SettingsRecord r = Load();
        SettingsRecord expected = stored;
        auto clampWidths = [](auto& columns) {
            for (auto& column : columns)
                column.width = std::max(column.width, 0);
        };
        clampWidths(expected.processColumns);
        clampWidths(expected.detailsColumns);
        clampWidths(expected.userColumns);
        expected.processColumns[0].visible = 1;
        expected.detailsColumns[0].visible = 1;
        expected.userColumns[0].visible = 1;
        if (c.repaired == kProcesses)
            expected.processColumns = defaults.processColumns;
        if (c.repaired == kDetails)
            expected.detailsColumns = defaults.detailsColumns;
        if (c.repaired == kUsers)
            expected.userColumns = defaults.userColumns;
        EXPECT_EQ(r.processColumns, expected.processColumns) << c.name;
        EXPECT_EQ(r.detailsColumns, expected.detailsColumns) << c.name;
        EXPECT_EQ(r.userColumns, expected.userColumns) << c.name;
        EXPECT_EQ(r.windowRect, stored.windowRect) << c.name;
    }
}

}  // namespace
}  // namespace kestrin
