#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "settings/ColumnOrder.h"
#include "settings/SettingsRecord.h"

namespace kestrin {
namespace {

std::uint32_t U32At(const SettingsBytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

TEST(SettingsRecord, FieldsLandAtTheirFileOffsetsLittleEndian) {
    SettingsRecord r;
    r.windowRect = {-2, 0x01020304, 690, 590};
    r.selectedTab = 3;
    r.processColumns[0].width = 123;
    r.processColumns[10].totalText = {u'1', u'2', u'%', 0, 0};
    r.processColumns[10].align = 2;
    r.detailsColumns[0].width = 77;
    r.detailsColumns[32].align = 2;
    r.userColumns[0].isResource = 1;
    r.userColumns[8].align = 2;
    r.cpuGraphMode = 1;
    r.alwaysOnTop = 1;
    r.showKernelTimes = 1;
    r.fullDetails = 1;
    r.updateInterval = -1.0f;
    r.showItemGraphs = 1;
    r.flatProcessList = 0xAA;
    r.hideWhenMinimized = 1;
    r.processShares = 0xCC;
    r.userShares = kShareDisk;
    r.detailsSortColumn = 0xDD;
    r.detailsSortDescending = 1;
    r.reserved791[0] = 0xEE;
    PositionByte(r.processColumns[1]) = 0x21;
    PositionByte(r.detailsColumns[1]) = 0x22;
    PositionByte(r.userColumns[1]) = 0x23;
    r.diskColor = 0x000CA64D;
    r.networkColor = 0x00014FA7;
    r.reserved828[7] = 0xBB;

    const SettingsBytes b = SerializeSettings(r);
    EXPECT_EQ(U32At(b, 0), 0xFFFFFFFEu);
    EXPECT_EQ(U32At(b, 4), 0x01020304u);
    EXPECT_EQ(b[4], 0x04);
    EXPECT_EQ(U32At(b, 8), 690u);
    EXPECT_EQ(U32At(b, 12), 590u);
    EXPECT_EQ(b[16], 3);
    EXPECT_EQ(U32At(b, 20), 123u);
    const std::size_t lastProcess = 20 + 10 * 24;
    EXPECT_EQ(b[lastProcess + 12], '1');
    EXPECT_EQ(b[lastProcess + 14], '2');
    EXPECT_EQ(b[lastProcess + 16], '%');
    EXPECT_EQ(b[lastProcess + 22], 2);
    EXPECT_EQ(U32At(b, 284), 77u);
    EXPECT_EQ(b[284 + 32 * 8 + 5], 2);
    EXPECT_EQ(U32At(b, 548 + 8), 1u);
    EXPECT_EQ(b[548 + 8 * 24 + 22], 2);
    EXPECT_EQ(b[764], 1);
    EXPECT_EQ(U32At(b, 768), 1u);
    EXPECT_EQ(U32At(b, 772), 1u);
    EXPECT_EQ(b[776], 1);
    EXPECT_EQ(U32At(b, 780), 0xBF800000u);  // -1.0f
    EXPECT_EQ(b[784], 1);
    EXPECT_EQ(b[785], 0xAA);
    EXPECT_EQ(b[786], 1);
    EXPECT_EQ(b[787], 0xCC);
    EXPECT_EQ(b[788], 2);
    EXPECT_EQ(b[789], 0xDD);
    EXPECT_EQ(b[790], 1);
    EXPECT_EQ(b[791], 0xEE);
    // Column positions sit in what was each column's padding after `visible`.
    EXPECT_EQ(b[20 + 24 + 5], 0x21);
    EXPECT_EQ(b[284 + 8 + 6], 0x22);
    EXPECT_EQ(b[548 + 24 + 5], 0x23);
    EXPECT_EQ(U32At(b, 812), 0x000CA64Du);
    EXPECT_EQ(U32At(b, 824), 0x00014FA7u);
    EXPECT_EQ(b[835], 0xBB);
}

TEST(SettingsRecord, AnyImageSurvivesARoundTripIncludingPadding) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 20; ++trial) {
        SettingsBytes bytes;
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        EXPECT_EQ(SerializeSettings(DeserializeSettings(bytes)), bytes);
    }
}

// A stored order counts only when every column has a position of its own; anything
// else (an older file's zeros, a damaged file) is no order at all.
TEST(SettingsRecord, ColumnOrderIsTakenOnlyWhenWhole) {
    const auto stored = [](std::vector<std::uint8_t> positions) {
        std::vector<DetailsColumnSetting> columns(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            PositionByte(columns[i]) = positions[i];
        return StoredColumnOrder(columns.data(), static_cast<int>(columns.size()));
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> positions;
        std::vector<int> order;
    } cases[] = {
        {"older file", {0, 0, 0, 0}, {}},      {"in column order", {1, 2, 3, 4}, {0, 1, 2, 3}},
        {"moved", {2, 4, 1, 3}, {2, 0, 3, 1}}, {"one missing", {1, 2, 0, 4}, {}},
        {"twice the same", {1, 2, 2, 4}, {}},  {"past the end", {1, 2, 3, 5}, {}},
        {"garbage", {0xff, 0x80, 7, 1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.positions), c.order) << c.name;

    std::array<ColumnSetting, 3> columns{};
    StoreColumnOrder(columns.data(), 3, {2, 0, 1});
    EXPECT_EQ(PositionByte(columns[0]), 3);
    EXPECT_EQ(PositionByte(columns[1]), 1);
    EXPECT_EQ(PositionByte(columns[2]), 2);
    EXPECT_EQ(StoredColumnOrder(columns.data(), 3), (std::vector<int>{1, 2, 0}));
}

}  // namespace
}  // namespace kestrin
