#pragma once

#include <QString>
#include <cstdint>

#include "platform/SmbiosTable.h"

namespace kestrin {

// What the memory page shows of the installed modules.
// Only slots holding a module (a non-zero size) describe the memory.
struct MemoryDeviceSummary {
    QString type;                   // of the last module with a known type
    int occupied = 0;               // slots holding a module
    int slotCount = 0;              // all memory devices
    int speedMHz = 0;               // of the last module that reports one
    QString formFactor;             // of the last module, even when unknown
    std::uint64_t installedKB = 0;  // sizes of all modules together
};

// Size of one module in KB from its size fields; 0 for an empty slot or an
// unknown size.
std::uint64_t ModuleSizeKB(std::uint16_t size, std::uint32_t extendedSize);

QString MemoryTypeText(std::uint8_t code);
QString FormFactorText(std::uint8_t code);

// Walks the table's memory-device structures (type 17).
MemoryDeviceSummary WalkMemoryDevices(const platform::SmbiosBuffer& buffer);

// Reads the machine's table and walks it; zeros and empty texts without one.
MemoryDeviceSummary ReadMemoryDevices(const platform::SysPaths& paths = {});

}  // namespace kestrin
