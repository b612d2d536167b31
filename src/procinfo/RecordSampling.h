#pragma once

#include <cstdint>
#include <optional>

#include "platform/ProcessSample.h"
#include "platform/SysPaths.h"

namespace kestrin {

struct ProcessRecord;

// Samples of a row after which its private working set is read again though no memory
// counter moved.
inline constexpr std::uint8_t kPrivateRereadSamples = 4;
// A row unsampled this long (off screen, or its list not shown) reads it at its next sample;
// longer than the slowest refresh. In 100-ns units.
inline constexpr std::uint64_t kPrivateRereadGap = 50'000'000;

// Whether this sample of the memory counters calls for an exact reading of the private
// working set: the first sample, one after an estimate, any move of a counter,
// kPrivateRereadSamples samples since the last reading, or the first sample after a gap
// of kPrivateRereadGap. Notes the counters and the time (`now`, monotonic 100-ns units)
// in the record.
bool PrivateWorkingSetDue(ProcessRecord& record, const platform::ProcessMemory& memory,
                          std::uint64_t now);

// Reads the private working set into the record (exact where the process may be traced);
// false when the process could not be read.
bool ReadPrivateWorkingSet(ProcessRecord& record, const platform::SysPaths& paths);

// An estimate from a start-up fill or a pass stands only until a sample reads the figure.
void SetPrivateEstimate(ProcessRecord& record, double kilobytes);

// The figures a grouped list shows of a process.
struct ShownFigures {
    bool cpu = false;
    bool memory = false;
    bool disk = false;
    bool network = false;
};

// Reads one process's figures for a grouped list and stores them in its record: the
// CPU share, the memory counters (the private working set when PrivateWorkingSetDue says), and the
// disk and network rates over the time that really passed. `networkBytes` is the process's socket
// counter of this tick, when the list shows network.
struct SampledFigures {
    bool memoryRead = false;  // the private working set was read again: the Memory cell's text
    std::optional<platform::ProcessImageStamp> imageStamp;  // for ProcessTable::NoteImageStamp
};
SampledFigures SampleRecordFigures(ProcessRecord& record, const ShownFigures& shown,
                                   std::uint64_t now, int processors,
                                   std::optional<std::uint64_t> networkBytes,
                                   const platform::SysPaths& paths);

}  // namespace kestrin
