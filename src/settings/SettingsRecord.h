#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrin {

// Window rectangle in screen coordinates; right and bottom are exclusive.
struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int64_t Width() const { return std::int64_t{right} - left; }
    std::int64_t Height() const { return std::int64_t{bottom} - top; }
    bool operator==(const WindowRect&) const = default;
};

// A column of the Processes or Users list (24 bytes on disk).
struct ColumnSetting {
    std::int32_t width = 0;  // 0: hidden
    std::uint8_t visible = 0;
    // Once padding: [0] is where the user put the column, plus one (0 in files of
    // versions that did not keep it), taken only when the list's positions are all
    // there and all different (ColumnOrder.h); the others stay padding.
    std::array<std::uint8_t, 3> order5{};
    std::int32_t isResource = 0;
    std::array<char16_t, 5> totalText{};  // zero-terminated header total
    std::uint8_t align = 0;               // 0 left, 1 centre, 2 right
    std::uint8_t pad23 = 0;
    bool operator==(const ColumnSetting&) const = default;
};

// A column of the Details list (8 bytes on disk).
struct DetailsColumnSetting {
    std::int32_t width = 0;
    std::uint8_t visible = 0;
    std::uint8_t align = 0;
    std::array<std::uint8_t, 2> order6{};  // [0] as ColumnSetting::order5[0]
    bool operator==(const DetailsColumnSetting&) const = default;
};

constexpr std::size_t kProcessColumnCount = 11;
constexpr std::size_t kDetailsColumnCount = 33;
constexpr std::size_t kUserColumnCount = 9;

// Bits of SettingsRecord::processShares and userShares: the column shows shares.
enum ResourceShareBit : std::uint8_t {
    kShareMemory = 1,
    kShareDisk = 2,
    kShareNetwork = 4,
};

// Everything that survives a restart. Padding and reserved bytes are members
// too, so a file read and written again keeps every byte it had.
struct SettingsRecord {
    static constexpr std::size_t kSize = 836;

    WindowRect windowRect;
    std::uint8_t selectedTab = 0;
    std::array<std::uint8_t, 3> pad17{};
    std::array<ColumnSetting, kProcessColumnCount> processColumns{};
    std::array<DetailsColumnSetting, kDetailsColumnCount> detailsColumns{};
    std::array<ColumnSetting, kUserColumnCount> userColumns{};
    std::uint8_t cpuGraphMode = 0;
    std::array<std::uint8_t, 3> pad765{};
    std::int32_t alwaysOnTop = 0;
    std::int32_t showKernelTimes = 0;
    std::uint8_t fullDetails = 0;
    std::array<std::uint8_t, 3> pad777{};
    float updateInterval = 0.0f;
    std::uint8_t showItemGraphs = 0;
    // Options kept in what was reserved space, each zero in a file written before
    // they existed, so an older file keeps its old behaviour:
    //   785  flatProcessList: non-zero shows the Processes tab as one list, without
    //        the groups of apps, background and system processes ("Group by type"
    //        unchecked);
    //   786  hideWhenMinimized: non-zero hides the minimised window behind a tray
    //        icon, where the desktop offers a tray;
    //   787  processShares: "Resource values" of the Processes tab, one bit per
    //        column (ResourceShareBit) that shows each process's share of the
    //        machine ("Percents") instead of its own figure ("Values");
    //   788  userShares: the same for the Users tab;
    //   789  detailsSortColumn: the column the Details list sorts by, plus one (0: the
    //        rows keep the order they came in);
    //   790  detailsSortDescending: non-zero when that sort is descending.
    std::uint8_t flatProcessList = 0;
    std::uint8_t hideWhenMinimized = 0;
    std::uint8_t processShares = 0;
    std::uint8_t userShares = 0;
    std::uint8_t detailsSortColumn = 0;
    std::uint8_t detailsSortDescending = 0;
    std::array<std::uint8_t, 21> reserved791{};
    std::uint32_t diskColor = 0;  // 0x00BBGGRR
    std::array<std::uint8_t, 8> reserved816{};
    std::uint32_t networkColor = 0;
    std::array<std::uint8_t, 8> reserved828{};

    bool operator==(const SettingsRecord&) const = default;
};

using SettingsBytes = std::array<std::uint8_t, SettingsRecord::kSize>;

// Little-endian image of the record, field by field.
SettingsBytes SerializeSettings(const SettingsRecord& record);
SettingsRecord DeserializeSettings(const SettingsBytes& bytes);

}  // namespace kestrin
