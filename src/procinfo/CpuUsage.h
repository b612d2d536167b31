#pragma once

#include <cstdint>

namespace kestrin {

struct ProcessRecord;

// Brings a record's CPU figure up to date from its kernel and user times (100-ns
// units) at `now` on the same clock, and keeps them as the next baseline. The
// first sample only sets the baseline; no time passed keeps the last figure.
double UpdateCpuUsage(ProcessRecord& record, std::uint64_t now, std::uint64_t kernel,
                      std::uint64_t user, int processors);

}  // namespace kestrin
