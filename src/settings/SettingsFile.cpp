#include "settings/SettingsFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrin {
namespace {

constexpr WindowRect kDefaultWindowRect{0, 0, 690, 590};
constexpr char kHeaderText[] = "KESTRINSTATEFILE";
constexpr std::int32_t kShownWidth = 123;

std::array<std::uint8_t, kSettingsHeaderSize> HeaderBytes() {
    std::array<std::uint8_t, kSettingsHeaderSize> header{};
    for (std::size_t i = 0; i < 16; ++i)
        header[2 * i] = static_cast<std::uint8_t>(kHeaderText[i]);
    return header;
}

void ShowColumn(ColumnSetting& column, std::int32_t isResource, std::uint8_t align) {
    column.width = kShownWidth;
    column.visible = 1;
    column.isResource = isResource;
    column.align = align;
}

bool IsKnownInterval(float interval) {
    return interval == 0.5f || interval == 1.0f || interval == 4.0f || interval == -1.0f;
}

void CleanColumn(ColumnSetting& column) {
    column.width = std::max(column.width, 0);
    column.totalText.back() = u'\0';
    if (column.align > 2)
        column.align = 0;
}

}  // namespace

void PresetSettings(SettingsRecord& record) {
    record.updateInterval = 1.0f;
    record.selectedTab = 0;
    record.fullDetails = 0;
    record.showItemGraphs = 1;
}

void ApplyDefaultSettings(SettingsRecord& record) {
    record.windowRect = kDefaultWindowRect;
    record.updateInterval = 1.0f;

    record.processColumns = {};
    for (int i : {0, 2})
        ShowColumn(record.processColumns[i], 0, 0);
    for (int i = 7; i <= 10; ++i)
        ShowColumn(record.processColumns[i], 1, 2);
    record.processColumns[4].align = 2;

    record.userColumns = {};
    for (int i : {0, 4})
        ShowColumn(record.userColumns[i], 0, 0);
    for (int i = 5; i <= 8; ++i)
        ShowColumn(record.userColumns[i], 1, 2);

    record.detailsColumns = {};
    for (std::size_t i = 6; i <= 27; ++i)
        record.detailsColumns[i].align = 2;
    for (int i : {0, 1, 2, 3, 4, 6, 11, 31}) {
        record.detailsColumns[i].width = kShownWidth;
        record.detailsColumns[i].visible = 1;
    }
}

bool ReadSettingsFile(const QString& path, SettingsRecord& record) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char header[kSettingsHeaderSize];
    file.read(header, sizeof header);

    SettingsBytes bytes = SerializeSettings(record);
    const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    if (got > 0) {
        // A short file replaces only the leading bytes; the rest keeps its
        // preset values, which is why the record is overlaid, not rebuilt.
        record = DeserializeSettings(bytes);
    }
    return true;
}

bool WriteSettingsFile(const QString& path, const SettingsRecord& record) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto header = HeaderBytes();
    const SettingsBytes bytes = SerializeSettings(record);
    file.write(reinterpret_cast<const char*>(header.data()), header.size());
    file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file.commit();
}

void CleanSettings(SettingsRecord& record) {
    if (!IsKnownInterval(record.updateInterval))
        record.updateInterval = 1.0f;
    if (record.selectedTab > 4)
        record.selectedTab = 0;
    if (record.cpuGraphMode > 1)
        record.cpuGraphMode = 0;
    for (auto& column : record.processColumns)
        CleanColumn(column);
    for (auto& column : record.userColumns)
        CleanColumn(column);
    for (auto& column : record.detailsColumns) {
        column.width = std::max(column.width, 0);
        if (column.align > 2)
            column.align = 0;
    }
    if (record.windowRect.Width() <= 0 || record.windowRect.Height() <= 0) {
        record.windowRect = kDefaultWindowRect;
    }
}

void LoadSettingsRecord(const QString& path, SettingsRecord& record) {
    PresetSettings(record);
    if (!ReadSettingsFile(path, record))
        ApplyDefaultSettings(record);
    record.processColumns[0].visible = 1;
    record.detailsColumns[0].visible = 1;
    record.userColumns[0].visible = 1;
    CleanSettings(record);
}

}  // namespace kestrin
