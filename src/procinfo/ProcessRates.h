#pragma once

#include <cstdint>
#include <optional>

namespace kestrin {

struct ProcessRecord;

// Brings the record's disk rate up to date from its storage byte counter read at
// `now` (monotonic, 100-ns units). The first reading only sets the baseline; a
// counter that could not be read gives 0; no time passed keeps the last rate.
void UpdateDiskRate(ProcessRecord& record, std::uint64_t now, std::optional<std::uint64_t> bytes);

// The same for the network byte counter, with its own baseline, so that a column
// shown again after a while does not count the whole pause as one interval.
void UpdateNetworkRate(ProcessRecord& record, std::uint64_t now,
                       std::optional<std::uint64_t> bytes);

}  // namespace kestrin
