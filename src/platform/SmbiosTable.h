#pragma once

#include <array>
#include <cstdint>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// The firmware's raw SMBIOS structure table.
struct SmbiosBuffer {
    static constexpr std::uint32_t kCapacity = 64000;

    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint32_t length = 0;                    // table bytes delivered
    std::array<std::uint8_t, kCapacity> data{};  // the table, then zeros
};

// Zeroes the buffer, then fills it with the table. False when there is no
// table to read or it does not fit (it must stay below the capacity).
bool ReadRawSmbios(SmbiosBuffer& buffer, const SysPaths& paths = {});

}  // namespace kestrin::platform
