#include "performance/SmbiosMemoryDevices.h"

#include <array>
#include <memory>
#include <optional>

namespace kestrin {

namespace {

constexpr std::uint8_t kMemoryDevice = 17;
constexpr std::size_t kHeaderLength = 4;
constexpr std::size_t kSize = 0x0C;
constexpr std::size_t kFormFactor = 0x0E;
constexpr std::size_t kMemoryType = 0x12;
constexpr std::size_t kSpeed = 0x15;
constexpr std::size_t kExtendedSize = 0x1C;
constexpr std::size_t kExtendedSpeed = 0x54;
constexpr std::uint16_t kSpeedInExtendedField = 0xFFFF;
constexpr int kMaxFormFactorLength = 259;

// Names by code; a null entry is a code without a name.
constexpr std::array<const char*, 37> kMemoryTypes = {
    nullptr,        "Other",  nullptr,  "DRAM",
    "EDRAM",        "VRAM",   "SRAM",   "RAM",
    "ROM",          "FLASH",  "EEPROM", "FEPROM",
    "EPROM",        "CDRAM",  "3DRAM",  "SDRAM",
    "SGRAM",        "RDRAM",  "DDR",    "DDR2",
    "DDR3 FB-DIMM", nullptr,  nullptr,  nullptr,
    "DDR3",         nullptr,  "DDR4",   "LPDDR",
    "LPDDR2",       "LPDDR3", "LPDDR4", "Logical non-volatile device",
    "HBM",          "HBM2",   "DDR5",   "LPDDR5",
    "HBM3"};

constexpr std::array<const char*, 16> kFormFactors = {nullptr,  "Other",  nullptr,
                                                      "SIMM",   "SIP",    "CHIP",
                                                      "DIP",    "ZIP",    "Proprietary Card",
                                                      "DIMM",   "TSOP",   "ROW OF CHIPS",
                                                      "RIMM",   "SODIMM", "SRIMM",
                                                      "FB-DIMM"};

template <std::size_t N>
QString Name(const std::array<const char*, N>& names, std::uint8_t code) {
    const char* name = code < N ? names[code] : nullptr;
    return QString::fromLatin1(name ? name : "Unknown");
}

// One structure of the table: its bytes up to the formatted length.
class Structure {
public:
    Structure(const std::uint8_t* bytes, std::size_t length) : m_bytes(bytes), m_length(length) {}

    // A field the structure does not reach reads as 0.
    std::uint32_t Field(std::size_t offset, std::size_t width) const {
        if (offset + width > m_length)
            return 0;
        std::uint32_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = (value << 8) | m_bytes[offset + i];
        return value;
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_length;
};

// Offset of the structure after the one at p: past its string set, which
// ends with two zero bytes. Empty when the set does not end inside the table.
std::optional<std::size_t> NextStructure(const platform::SmbiosBuffer& buffer, std::size_t p,
                                         std::size_t end) {
    for (std::size_t i = p + buffer.data[p + 1]; i + 1 < end; ++i) {
        if (buffer.data[i] == 0 && buffer.data[i + 1] == 0)
            return i + 2;
    }
    return std::nullopt;
}

void AddDevice(const Structure& device, MemoryDeviceSummary& summary) {
    ++summary.slotCount;
    // A size of 0 is an empty slot; whatever else it reports describes no module.
    const auto size = static_cast<std::uint16_t>(device.Field(kSize, 2));
    if (size == 0)
        return;
    ++summary.occupied;
    const QString type = MemoryTypeText(static_cast<std::uint8_t>(device.Field(kMemoryType, 1)));
    if (type != QLatin1String("Unknown"))
        summary.type = type;
    summary.formFactor = FormFactorText(static_cast<std::uint8_t>(device.Field(kFormFactor, 1)))
                             .left(kMaxFormFactorLength);
    std::uint32_t speed = device.Field(kSpeed, 2);
    if (speed == kSpeedInExtendedField)
        speed = device.Field(kExtendedSpeed, 4);
    if (speed != 0)
        summary.speedMHz = static_cast<int>(std::min<std::uint32_t>(speed, INT32_MAX));
    summary.installedKB += ModuleSizeKB(size, device.Field(kExtendedSize, 4));
}

}  // namespace

std::uint64_t ModuleSizeKB(std::uint16_t size, std::uint32_t extendedSize) {
    if (size == 0 || size == 0xFFFF)
        return 0;
    if (size == 0x7FFF)
        return std::uint64_t{extendedSize & 0x7FFFFFFF} * 1024;  // in MB
    if (size & 0x8000)
        return size & 0x7FFF;           // in KB
    return std::uint64_t{size} * 1024;  // in MB
}

QString MemoryTypeText(std::uint8_t code) {
    return Name(kMemoryTypes, code);
}

QString FormFactorText(std::uint8_t code) {
    return Name(kFormFactors, code);
}

MemoryDeviceSummary WalkMemoryDevices(const platform::SmbiosBuffer& buffer) {
    MemoryDeviceSummary summary;
    const std::size_t end = std::min<std::size_t>(buffer.length, buffer.data.size());
    std::size_t p = 0;
    while (p + kHeaderLength <= end) {
        const std::uint8_t type = buffer.data[p];
        const std::size_t formatted = buffer.data[p + 1];
        if (formatted < kHeaderLength || p + formatted > end)
            break;
        const auto next = NextStructure(buffer, p, end);
        if (!next)
            break;
        if (type == kMemoryDevice)
            AddDevice(Structure(&buffer.data[p], formatted), summary);
        p = *next;
    }
    return summary;
}

MemoryDeviceSummary ReadMemoryDevices(const platform::SysPaths& paths) {
    // The buffer is too large for the stack of a deep call chain.
    auto buffer = std::make_unique<platform::SmbiosBuffer>();
    platform::ReadRawSmbios(*buffer, paths);
    return WalkMemoryDevices(*buffer);
}

}  // namespace kestrin
