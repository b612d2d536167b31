#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin {

struct ProcessRecord;

// What joins processes into one application row: the same foreground application unit
// and the same user. Empty for a process that stands alone (outside any unit, in a
// background one, a system process, or the program itself).
QString AppUnitKey(const ProcessRecord& record, std::uint32_t ownPid);

// The process whose row stands for its application: the one running the program of
// the unit's desktop entry, else the oldest (ties by PID). `processes` is not empty.
std::size_t UnitLeader(const std::vector<ProcessRecord*>& processes);

// The figures of an application row: the sums over its processes.
struct AppFigures {
    double cpuPercent = 0.0;
    double privateWorkingSetKB = 0.0;
    double diskRate = 0.0;
    double networkRate = 0.0;
};
AppFigures SumFigures(const ProcessRecord& leader, const std::vector<ProcessRecord*>& others);

}  // namespace kestrin
