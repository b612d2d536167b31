#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin::platform {

// Value of a "Key:   1234 kB" line of /proc/meminfo text, in kB; empty when the
// key is missing or its line is malformed.
std::optional<std::uint64_t> MeminfoKB(std::string_view meminfo, std::string_view key);

}  // namespace kestrin::platform
