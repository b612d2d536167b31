#pragma once

#include <cstdint>
#include <optional>

#include "platform/ProcessSample.h"
#include "platform/SysPaths.h"

namespace kestrin {

struct ProcessRecord;

// The figures a grouped list shows of a process.
struct ShownFigures {
    bool cpu = false;
    bool memory = false;
    bool disk = false;
    bool network = false;
};

// Reads one process's figures for a grouped list and stores them in its record: the
// CPU share, the memory counters (the private working set again only when the working
// set moved), and the disk and network rates over the time that really passed.
// `networkBytes` is the process's socket counter of this tick, when the list shows
// network.
struct SampledFigures {
    bool memoryRead = false;  // the private working set was read again: the Memory cell's text
    std::optional<platform::ProcessImageStamp> imageStamp;  // for ProcessTable::NoteImageStamp
};
SampledFigures SampleRecordFigures(ProcessRecord& record, const ShownFigures& shown,
                                   std::uint64_t now, int processors,
                                   std::optional<std::uint64_t> networkBytes,
                                   const platform::SysPaths& paths);

}  // namespace kestrin
