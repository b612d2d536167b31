#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <limits>

#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

QByteArray Image(const SettingsRecord& record) {
    const SettingsBytes bytes = SerializeSettings(record);
    return QByteArray(34, 'Z').append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

SettingsRecord Valid() {
    SettingsRecord record;
    ApplyDefaultSettings(record);
    return record;
}

template <typename Columns>
bool ShowsItsName(const Columns& columns) {
    return columns[0].width > 0 && columns[0].visible == 1;
}

// Files of the kinds that once broke the program: truncated at every field,
// filled with one byte, extreme integers and floats. Each must load into a
// record the window can use, and save and load again unchanged.
TEST(CraftedSettings, EveryCraftedFileLoadsIntoAUsableRecordThatSurvivesASave) {
    std::vector<std::pair<std::string, QByteArray>> files;
    for (int size : {0, 1, 33, 34, 35, 38, 50, 51, 318, 582, 798, 811, 818, 869})
        files.push_back({"valid cut at " + std::to_string(size), Image(Valid()).left(size)});
    for (char fill : {'\0', '\x7f', '\x80', '\xff'})
        files.push_back({"870 bytes of " + std::to_string(int(fill)), QByteArray(870, fill)});
    files.push_back({"much longer than a file", QByteArray(100000, '\x41')});
    const std::pair<const char*, WindowRect> rects[] = {
        {"INT_MIN to INT_MAX", {kMin, kMin, kMax, kMax}},
        {"32767 x 32767", {0, 0, 32767, 32767}},
        {"inverted", {kMax, kMax, kMin, kMin}},
        {"INT_MAX corner", {kMax - 1, kMax - 1, kMax, kMax}},
    };
    for (const auto& [name, rect] : rects) {
        SettingsRecord record = Valid();
        record.windowRect = rect;
        files.push_back({name, Image(record)});
    }
    for (float interval : {std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-45f}) {
        SettingsRecord record = Valid();
        record.updateInterval = interval;
        files.push_back({"interval " + std::to_string(interval), Image(record)});
    }
    {
        SettingsRecord record = Valid();
        for (auto& c : record.detailsColumns)
            c.width = kMin;
        for (auto& c : record.processColumns)
            c = {kMax, 0xff, {}, -1, {u'\xffff', u'\xffff', u'\xffff', u'\xffff', u'\xffff'},
                 0xff, 0};
        files.push_back({"extreme columns", Image(record)});
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(kSettingsFileName);
    for (const auto& [name, bytes] : files) {
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        SettingsRecord r;
        LoadSettingsRecord(path, r);
        const float i = r.updateInterval;
        EXPECT_TRUE(i == 0.5f || i == 1.0f || i == 4.0f || i == -1.0f) << name;
        EXPECT_LE(r.selectedTab, 4) << name;
        EXPECT_LE(r.cpuGraphMode, 2) << name;
        EXPECT_GT(r.windowRect.Width(), 0) << name;
        EXPECT_GT(r.windowRect.Height(), 0) << name;
        EXPECT_TRUE(ShowsItsName(r.processColumns)) << name;
        EXPECT_TRUE(ShowsItsName(r.detailsColumns)) << name;
        EXPECT_TRUE(ShowsItsName(r.userColumns)) << name;
        for (const auto& c : r.processColumns) {
            EXPECT_GE(c.width, 0) << name;
            EXPECT_EQ(c.totalText[4], u'\0') << name;
        }

        ASSERT_TRUE(WriteSettingsFile(path, r)) << name;
        SettingsRecord again;
        LoadSettingsRecord(path, again);
        EXPECT_EQ(std::memcmp(SerializeSettings(again).data(), SerializeSettings(r).data(),
                              SettingsRecord::kSize),
                  0)
            << name;
    }
}

}  // namespace
}  // namespace kestrin
