#pragma once

#include <cstdint>

#include "platform/SysPaths.h"

namespace kestrin {

struct ProcessRecord;
class ProcessTable;

// A process can move to another unit without starting another program: a launcher
// moves what it has just started into the application's unit, and a user may move a
// process by hand. The watcher reads the unit of each new process twice more in its
// first seconds; beyond that a row on screen reads it again every kAppUnitTicks ticks,
// the rows spread over the ticks by serial, so that a tick reads a few small files
// whatever the number of processes, and a row off screen none.
inline constexpr std::uint64_t kAppUnitTicks = 5;

// Whether the record's unit is due to be read again at this tick.
bool AppUnitCheckDue(const ProcessRecord& record, std::uint64_t tick);

// Reads the unit again when due and hands it to the table, which has the record's
// attributes read again when it moved. True when it read.
bool RecheckAppUnit(ProcessTable& table, ProcessRecord& record, std::uint64_t tick,
                    const platform::SysPaths& paths);

}  // namespace kestrin
