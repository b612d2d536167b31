/*
 * Loads the raw SMBIOS table from sysfs into a fixed-capacity buffer, taking the version from the
 * entry-point file when that file can be read. Any failure, thrown or returned, leaves the buffer
 * reset and returns false.
 */
#include <string_view>

#include "platform/SmbiosTable.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

// Version bytes of the entry point: "_SM3_" keeps them at 7 and 8, "_SM_" at 6 and 7.
void ReadVersion(std::string_view entry, SmbiosBuffer& buffer) {
    // The size checks keep each index inside the string: "_SM3_" needs at least 9 bytes to reach
    // index 8.
    if (entry.starts_with("_SM3_") && entry.size() > 8) {
        buffer.major = static_cast<std::uint8_t>(entry[7]);
        buffer.minor = static_cast<std::uint8_t>(entry[8]);
    } else if (entry.starts_with("_SM_") && entry.size() > 7) {
        buffer.major = static_cast<std::uint8_t>(entry[6]);
        buffer.minor = static_cast<std::uint8_t>(entry[7]);
    }
}

}  // namespace

bool ReadRawSmbios(SmbiosBuffer& buffer, const SysPaths& paths) {
    buffer = SmbiosBuffer{};
    try {
        const std::string dir = paths.sys + "/firmware/dmi/tables/";
        const auto table = text::ReadSmallFile(dir + "DMI", SmbiosBuffer::kCapacity);
        // A table of kCapacity bytes or more is refused, as is a missing one.
        if (!table || table->size() >= SmbiosBuffer::kCapacity)
            return false;
        // An unreadable entry point does not fail the read; the version then keeps its reset
        // value.
        if (const auto entry = text::ReadSmallFile(dir + "smbios_entry_point", 4096)) {
            ReadVersion(*entry, buffer);
        }
        buffer.length = static_cast<std::uint32_t>(table->size());
        std::copy(table->begin(), table->end(), buffer.data.begin());
        return true;
    } catch (...) {
        buffer = SmbiosBuffer{};
        return false;
    }
}

}  // namespace kestrin::platform
