#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FixtureTree.h"
#include "platform/SmbiosTable.h"

namespace kestrin::platform {
namespace {

const std::string kDir = "sys/firmware/dmi/tables/";

TEST(SmbiosTableTest, ReadsTheTableAndTheVersionOfEitherEntryPoint) {
    const struct {
        std::string entry;
        int major;
        int minor;
    } cases[] = {
        {std::string("_SM3_\x1f\x18\x03\x05\x00", 10), 3, 5},
        {std::string("_SM_\x1f\x1f\x02\x08\x00", 9), 2, 8},
        {"junk", 0, 0},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree;
        tree.Write(kDir + "DMI", std::string("\x11\x04\x00\x00\x00\x00", 6));
        tree.Write(kDir + "smbios_entry_point", c.entry);
        auto buffer = std::make_unique<SmbiosBuffer>();
        buffer->data[100] = 0xAA;  // stale bytes must go
        ASSERT_TRUE(ReadRawSmbios(*buffer, tree.Paths()));
        EXPECT_EQ(buffer->major, c.major);
        EXPECT_EQ(buffer->minor, c.minor);
        EXPECT_EQ(buffer->length, 6u);
        EXPECT_EQ(buffer->data[0], 0x11);
        EXPECT_EQ(buffer->data[100], 0);
    }
}

TEST(SmbiosTableTest, NoTableOrOneTooLargeLeavesTheBufferEmpty) {
    test::FixtureTree tree;
    auto buffer = std::make_unique<SmbiosBuffer>();
    buffer->length = 9;
    EXPECT_FALSE(ReadRawSmbios(*buffer, tree.Paths()));
    EXPECT_EQ(buffer->length, 0u);

    tree.Write(kDir + "DMI", std::string(SmbiosBuffer::kCapacity - 1, '\x01'));
    EXPECT_TRUE(ReadRawSmbios(*buffer, tree.Paths()));
    tree.Write(kDir + "DMI", std::string(SmbiosBuffer::kCapacity, '\x01'));
    EXPECT_FALSE(ReadRawSmbios(*buffer, tree.Paths()));
    EXPECT_EQ(buffer->length, 0u);
    EXPECT_EQ(buffer->data[0], 0);
}

}  // namespace
}  // namespace kestrin::platform
