/*
 * Reads, checks and writes the settings file, which is a fixed header followed by the serialized
 * SettingsRecord. LoadSettingsRecord is the way in: it presets a few fields, overlays whatever the
 * file holds, falls back to the defaults when nothing was read, and forces each list's first
 * column visible. CleanSettings then clamps values out of range and resets column sets that cannot
 * be used. A symbolic link, pipe, device, folder or other path that is not a regular file is
 * neither read nor replaced, and a regular file with several hard links is not rewritten; in both
 * cases the caller gets a message.
 */
#include "settings/SettingsFile.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/StateFile.h"

namespace kestrin {
namespace {

constexpr WindowRect kDefaultWindowRect{0, 0, 690, 590};
constexpr char kHeaderText[] = "KESTRINSTATEFILE";
constexpr std::int32_t kShownWidth = 123;

// Each of the 16 characters goes into the low byte of a 16-bit little-endian unit, so the text
// fills the first 32 bytes; every other header byte stays zero.
std::array<std::uint8_t, kSettingsHeaderSize> HeaderBytes() {
    std::array<std::uint8_t, kSettingsHeaderSize> header{};
    for (std::size_t i = 0; i < 16; ++i)
        header[2 * i] = static_cast<std::uint8_t>(kHeaderText[i]);
    return header;
}

// The default lists call this only for the columns shown on first start. Every other column stays
// zeroed, which means width 0 and hidden.
void ShowColumn(ColumnSetting& column, std::int32_t isResource, std::uint8_t align) {
    column.width = kShownWidth;
    column.visible = 1;
    column.isResource = isResource;
    column.align = align;
}

// The comparison is exact, so a stored 2.0 or 0.49 counts as unknown and CleanSettings turns it
// into 1.0.
bool IsKnownInterval(float interval) {
    return interval == 0.5f || interval == 1.0f || interval == 4.0f || interval == -1.0f;
}

// Negative widths become 0. The last unit of totalText is forced to a terminator so the text
// always ends inside its array. An align above 2 becomes 0.
void CleanColumn(ColumnSetting& column) {
    column.width = std::max(column.width, 0);
    column.totalText.back() = u'\0';
    if (column.align > 2)
        column.align = 0;
}

std::array<ColumnSetting, kProcessColumnCount> DefaultProcessColumns() {
    std::array<ColumnSetting, kProcessColumnCount> columns{};
    for (int i : {0, 2})
        ShowColumn(columns[i], 0, 0);
    for (int i = 7; i <= 10; ++i)
        ShowColumn(columns[i], 1, 2);
    columns[4].align = 2;
    return columns;
}

std::array<ColumnSetting, kUserColumnCount> DefaultUserColumns() {
    std::array<ColumnSetting, kUserColumnCount> columns{};
    for (int i : {0, 4})
        ShowColumn(columns[i], 0, 0);
    for (int i = 5; i <= 8; ++i)
        ShowColumn(columns[i], 1, 2);
    return columns;
}

std::array<DetailsColumnSetting, kDetailsColumnCount> DefaultDetailsColumns() {
    std::array<DetailsColumnSetting, kDetailsColumnCount> columns{};
    for (std::size_t i = 6; i <= 27; ++i)
        columns[i].align = 2;
    for (int i : {0, 1, 2, 3, 4, 6, 11, 31}) {
        columns[i].width = kShownWidth;
        columns[i].visible = 1;
    }
    return columns;
}

// A list that shows no column, or whose name column has no width, cannot be
// repaired from the window (a zero-width column cannot be dragged open and the
// name column is never offered), so it starts over with its default columns.
template <typename Columns>
void RepairColumns(Columns& columns, const Columns& defaults) {
    const bool anyShown =
        std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c.width > 0; });
    if (!anyShown || columns[0].width == 0)
        columns = defaults;
}

QString Describe(platform::PathKind kind) {
    switch (kind) {
        case platform::PathKind::SymbolicLink:
            return QStringLiteral("is a symbolic link");
        case platform::PathKind::Fifo:
            return QStringLiteral("is a named pipe");
        case platform::PathKind::Device:
            return QStringLiteral("is a device");
        case platform::PathKind::Directory:
            return QStringLiteral("is a folder");
        default:
            return QStringLiteral("is not a regular file");
    }
}

// Whether the program may read or replace what it found at the path.
bool IsUsable(platform::PathKind kind) {
    return kind == platform::PathKind::Missing || kind == platform::PathKind::Regular ||
           kind == platform::PathKind::Unknown;
}

QString ReadRefusal(const QString& path, const QString& why) {
    return QStringLiteral(
               "Kestrin: %1 %2: starting with the default settings, which will not "
               "be saved.")
        .arg(path, why);
}

QString SaveRefusal(const QString& path, const QString& why) {
    return QStringLiteral("Kestrin: %1 %2: the settings are not saved.").arg(path, why);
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
    record.processColumns = DefaultProcessColumns();
    record.userColumns = DefaultUserColumns();
    record.detailsColumns = DefaultDetailsColumns();
}

// Returns kRefused for a path that is not usable, or for a regular file that cannot be read.
// Returns kMissing when a missing path or one of unknown kind gives no bytes. Returns kRead
// otherwise, including for a file no longer than the header, which leaves the record as it was.
SettingsRead ReadSettingsFile(const QString& path, SettingsRecord& record, QString* refusal) {
    const platform::StateFileRead file =
        platform::ReadStateFile(QFile::encodeName(path).toStdString(), kSettingsFileSize);
    if (!IsUsable(file.facts.kind)) {
        if (refusal)
            *refusal = ReadRefusal(path, Describe(file.facts.kind));
        return SettingsRead::kRefused;
    }
    if (!file.bytes) {
        if (file.facts.kind != platform::PathKind::Regular)
            return SettingsRead::kMissing;
        if (refusal) {
            *refusal = ReadRefusal(
                path,
                QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(file.error)));
        }
        return SettingsRead::kRefused;
    }
    const std::vector<std::uint8_t>& data = *file.bytes;
    if (data.size() > kSettingsHeaderSize) {
        // A short file replaces only the leading bytes; the rest keeps its
        // preset values, which is why the record is overlaid, not rebuilt.
        SettingsBytes bytes = SerializeSettings(record);
        std::copy(data.begin() + kSettingsHeaderSize, data.end(), bytes.begin());
        record = DeserializeSettings(bytes);
    }
    return SettingsRead::kRead;
}

// The path is inspected before anything is written, so a link, pipe, device or folder is never
// replaced. A file with several hard links is left alone, because a replacement would no longer be
// the file its other names point to.
bool WriteSettingsFile(const QString& path, const SettingsRecord& record, QString* refusal) {
    const std::string name = QFile::encodeName(path).toStdString();
    const platform::PathFacts facts = platform::InspectPath(name);
    QString why;
    if (!IsUsable(facts.kind))
        why = Describe(facts.kind);
    else if (facts.kind == platform::PathKind::Regular && facts.links > 1)
        why = QStringLiteral("has %1 hard links, which a new file would part").arg(facts.links);
    if (!why.isEmpty()) {
        if (refusal)
            *refusal = SaveRefusal(path, why);
        return false;
    }

    std::string error;
    if (platform::ReplaceStateFile(name, SettingsFileImage(record), facts, &error))
        return true;
    if (refusal) {
        *refusal = SaveRefusal(
            path, QStringLiteral("cannot be written (%1)").arg(QString::fromStdString(error)));
    }
    return false;
}

// The header sits at offset 0 and the serialized record follows it; both must fit in the
// kSettingsFileSize bytes of the image.
std::vector<std::uint8_t> SettingsFileImage(const SettingsRecord& record) {
    const auto header = HeaderBytes();
    const SettingsBytes bytes = SerializeSettings(record);
    std::vector<std::uint8_t> image(kSettingsFileSize);
    std::copy(header.begin(), header.end(), image.begin());
    std::copy(bytes.begin(), bytes.end(), image.begin() + kSettingsHeaderSize);
    return image;
}

// The per-column clamps run before RepairColumns on purpose: a column stored with a negative width
// already counts as 0 when deciding whether the list shows anything at all.
void CleanSettings(SettingsRecord& record) {
    if (!IsKnownInterval(record.updateInterval))
        record.updateInterval = 1.0f;
    if (record.selectedTab > 4)
        record.selectedTab = 0;
    if (record.cpuGraphMode > 2)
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
    RepairColumns(record.processColumns, DefaultProcessColumns());
    RepairColumns(record.userColumns, DefaultUserColumns());
    RepairColumns(record.detailsColumns, DefaultDetailsColumns());
}

SettingsRead LoadSettingsRecord(const QString& path, SettingsRecord& record, QString* refusal) {
    // The preset comes first because a short file overlays only its leading bytes, and every field
    // it does not cover keeps the preset value. When nothing is read, the defaults replace the
    // window, interval and columns, while the preset tab, details mode and item graphs stay.
    PresetSettings(record);
    const SettingsRead read = ReadSettingsFile(path, record, refusal);
    if (read != SettingsRead::kRead)
        ApplyDefaultSettings(record);
    // Every load turns each list's first column on, whatever the file says, because the window
    // never offers the name column.
    record.processColumns[0].visible = 1;
    record.detailsColumns[0].visible = 1;
    record.userColumns[0].visible = 1;
    CleanSettings(record);
    return read;
}

}  // namespace kestrin
