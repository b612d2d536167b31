#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "performance/SmbiosMemoryDevices.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kEmptySlot = 0;

// A memory device (type 17) with a string set, formatted length `length`;
// it holds a module of `size` MB (0: the slot is empty).
Bytes Device(std::uint8_t type, std::uint16_t speed, std::uint8_t form, std::size_t length = 0x28,
             std::uint32_t extendedSpeed = 0, std::uint16_t size = 8192) {
    Bytes bytes(length, 0);
    const auto put = [&bytes](std::size_t at, std::uint32_t value, std::size_t width) {
        for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put(0, 17, 1);
    put(1, static_cast<std::uint32_t>(length), 1);
    put(0x0C, size, 2);
    put(0x0E, form, 1);
    put(0x12, type, 1);
    put(0x15, speed, 2);
    put(0x54, extendedSpeed, 4);
    for (char c : std::string("DIMM A1"))
        bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Any other structure, without strings.
Bytes Other(std::uint8_t type, std::uint8_t length = 8) {
    Bytes bytes(length, 0x5A);
    bytes[0] = type;
    bytes[1] = length;
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

std::unique_ptr<platform::SmbiosBuffer> Table(const std::vector<Bytes>& structures) {
    auto buffer = std::make_unique<platform::SmbiosBuffer>();
    std::size_t at = 0;
    for (const Bytes& s : structures) {
        std::copy(s.begin(), s.end(), buffer->data.begin() + static_cast<std::ptrdiff_t>(at));
        at += s.size();
    }
    buffer->length = static_cast<std::uint32_t>(at);
    return buffer;
}

TEST(SmbiosMemoryDevicesTest, OnlySlotsWithAModuleCountAndDescribe) {
    // Two SODIMMs in four slots; the empty slots report a type, a form factor
    // and a speed of their own, as many boards do.
    const struct {
        std::uint8_t emptyType;
        std::uint16_t emptySpeed;
    } boards[] = {{2, 0}, {26, 0}, {26, 2666}};
    for (const auto& board : boards) {
        const Bytes module = Device(26, 3200, 13);
        const Bytes empty = Device(board.emptyType, board.emptySpeed, 9, 0x28, 0, kEmptySlot);
        const auto table = Table({Other(0), module, empty, module, empty, Other(127, 4)});
        const MemoryDeviceSummary summary = WalkMemoryDevices(*table);
        EXPECT_EQ(summary.type, "DDR4");
        EXPECT_EQ(summary.occupied, 2);
        EXPECT_EQ(summary.slotCount, 4);
        EXPECT_EQ(summary.speedMHz, 3200);
        EXPECT_EQ(summary.formFactor, "SODIMM");  // of the last module, not the last slot
    }

    // A module of unknown type still fills its slot.
    const auto unknownType = Table({Device(24, 1333, 9), Device(2, 0, 9)});
    EXPECT_EQ(WalkMemoryDevices(*unknownType).occupied, 2);
    EXPECT_EQ(WalkMemoryDevices(*unknownType).type, "DDR3");

    // No module at all: slots, and nothing else.
    const auto bare = Table({Device(26, 2666, 9, 0x28, 0, kEmptySlot)});
    const MemoryDeviceSummary none = WalkMemoryDevices(*bare);
    EXPECT_EQ(none.slotCount, 1);
    EXPECT_EQ(none.occupied, 0);
    EXPECT_EQ(none.type, "");
    EXPECT_EQ(none.speedMHz, 0);
    EXPECT_EQ(none.formFactor, "");
}

TEST(SmbiosMemoryDevicesTest, FirmwareTableFileOfTwoModulesInFourSlots) {
    platform::test::FixtureTree tree;
    Bytes table;
    for (const Bytes& s : {Device(26, 3200, 13), Device(26, 0, 9, 0x28, 0, kEmptySlot),
                           Device(26, 3200, 13), Device(26, 0, 9, 0x28, 0, kEmptySlot)}) {
        table.insert(table.end(), s.begin(), s.end());
    }
    tree.Write("sys/firmware/dmi/tables/DMI", std::string(table.begin(), table.end()));
    tree.Write("sys/firmware/dmi/tables/smbios_entry_point", std::string("_SM3_\0\0\x03\x03", 9));
    const MemoryDeviceSummary summary = ReadMemoryDevices(tree.Paths());
    EXPECT_EQ(summary.occupied, 2);
    EXPECT_EQ(summary.slotCount, 4);
    EXPECT_EQ(summary.formFactor, "SODIMM");
    EXPECT_EQ(summary.installedKB, 2u * 8192 * 1024);
}

TEST(SmbiosMemoryDevicesTest, LaterMemoryTypesAndTheExtendedSpeed) {
    const auto ddr4 = Table({Device(26, 2400, 9)});
    EXPECT_EQ(WalkMemoryDevices(*ddr4).type, "DDR4");
    EXPECT_EQ(WalkMemoryDevices(*ddr4).occupied, 1);

    // A speed of 0xFFFF points at the 32-bit field at 0x54.
    const auto ddr5 = Table({Device(34, 0xFFFF, 9, 0x5C, 8400)});
    const MemoryDeviceSummary summary = WalkMemoryDevices(*ddr5);
    EXPECT_EQ(summary.type, "DDR5");
    EXPECT_EQ(summary.speedMHz, 8400);

    // A structure too short for the extended field has no speed at all.
    const auto shortDdr5 = Table({Device(34, 0xFFFF, 9, 0x28)});
    EXPECT_EQ(WalkMemoryDevices(*shortDdr5).speedMHz, 0);
}

TEST(SmbiosMemoryDevicesTest, InstalledMemoryAddsTheModuleSizes) {
    Bytes first = Device(26, 2400, 9), second = Device(26, 2400, 9),
          empty = Device(2, 0, 9, 0x28, 0, kEmptySlot);
    first[0x0C] = 0x00;  // 8192 MB
    first[0x0D] = 0x20;
    second[0x0C] = 0xFF;  // 0x7FFF: the extended size, 32768 MB
    second[0x0D] = 0x7F;
    second[0x1C] = 0x00;
    second[0x1D] = 0x80;
    const auto table = Table({first, empty, second});
    EXPECT_EQ(WalkMemoryDevices(*table).installedKB, (8192u + 32768u) * 1024);

    EXPECT_EQ(ModuleSizeKB(0x8000 | 512, 0), 512u);  // counted in KB
    EXPECT_EQ(ModuleSizeKB(0xFFFF, 0), 0u);          // unknown
    EXPECT_EQ(ModuleSizeKB(0, 0), 0u);               // no module
}

TEST(SmbiosMemoryDevicesTest, TypeNames) {
    const struct {
        std::uint8_t code;
        const char* text;
    } cases[] = {{1, "Other"},     {2, "Unknown"},  {20, "DDR3 FB-DIMM"}, {21, "Unknown"},
                 {24, "DDR3"},     {25, "Unknown"}, {26, "DDR4"},         {30, "LPDDR4"},
                 {34, "DDR5"},     {35, "LPDDR5"},  {36, "HBM3"},         {37, "Unknown"},
                 {255, "Unknown"}, {0, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(MemoryTypeText(c.code), c.text) << int(c.code);
    EXPECT_EQ(FormFactorText(9), "DIMM");
    EXPECT_EQ(FormFactorText(15), "FB-DIMM");
    EXPECT_EQ(FormFactorText(16), "Unknown");
    EXPECT_EQ(FormFactorText(2), "Unknown");
}

TEST(SmbiosMemoryDevicesTest, VendorStructuresAreSteppedOver) {
    const auto table = Table({Other(128, 30), Other(200, 4), Device(24, 1600, 9), Other(255)});
    const MemoryDeviceSummary summary = WalkMemoryDevices(*table);
    EXPECT_EQ(summary.slotCount, 1);
    EXPECT_EQ(summary.speedMHz, 1600);
}

TEST(SmbiosMemoryDevicesTest, MalformedTablesEndTheWalk) {
    // A device cut short: the fields it does not reach read as zero.
    auto shortDevice = Table({Device(24, 1333, 9, 0x10)});
    MemoryDeviceSummary summary = WalkMemoryDevices(*shortDevice);
    EXPECT_EQ(summary.slotCount, 1);
    EXPECT_EQ(summary.type, "");
    EXPECT_EQ(summary.formFactor, "DIMM");
    EXPECT_EQ(summary.speedMHz, 0);

    // A string set that never ends inside the table.
    Bytes open = Device(24, 1333, 9);
    open.resize(open.size() - 2);
    auto unterminated = Table({Device(26, 2133, 9), open});
    unterminated->data[unterminated->length] = 0;  // zeros past the end do not count
    summary = WalkMemoryDevices(*unterminated);
    EXPECT_EQ(summary.slotCount, 1);
    EXPECT_EQ(summary.type, "DDR4");

    // A formatted length below the header, or past the table's end.
    auto badLength = Table({Device(24, 1333, 9), Other(1, 2), Device(26, 2133, 9)});
    EXPECT_EQ(WalkMemoryDevices(*badLength).slotCount, 1);
    auto tooLong = Table({Device(24, 1333, 9)});
    tooLong->data[1] = 0xFF;
    EXPECT_EQ(WalkMemoryDevices(*tooLong).slotCount, 0);

    // A length beyond the buffer is held to the buffer.
    auto full = Table({Device(24, 1333, 9)});
    full->length = 0xFFFFFFFF;
    EXPECT_EQ(WalkMemoryDevices(*full).slotCount, 1);
}

TEST(SmbiosMemoryDevicesTest, NoTableGivesZerosAndEmptyTexts) {
    platform::test::FixtureTree tree;
    const MemoryDeviceSummary summary = ReadMemoryDevices(tree.Paths());
    EXPECT_EQ(summary.type, "");
    EXPECT_EQ(summary.formFactor, "");
    EXPECT_EQ(summary.occupied, 0);
    EXPECT_EQ(summary.slotCount, 0);
    EXPECT_EQ(summary.speedMHz, 0);

    const Bytes device = Device(26, 3200, 9);
    tree.Write("sys/firmware/dmi/tables/DMI", std::string(device.begin(), device.end()));
    EXPECT_EQ(ReadMemoryDevices(tree.Paths()).speedMHz, 3200);
}

}  // namespace
}  // namespace kestrin
