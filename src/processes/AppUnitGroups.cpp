#include "processes/AppUnitGroups.h"

#include <limits>

#include "platform/AppIdentity.h"
#include "procinfo/ProcessClassifier.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {

QString AppUnitKey(const ProcessRecord& record, std::uint32_t ownPid) {
    if (record.pid == ownPid || record.processType == PT_WINDOWS ||
        !InForegroundAppUnit(record.appUnit.get())) {
        return {};
    }
    // A unit name holds no NUL, so the pair cannot be mistaken for another.
    return QString::fromStdString(record.appUnit->unit) + QChar(0) + record.userName;
}

namespace {

// A process that went between reads has no start time: it never leads while another can.
std::uint64_t StartTimeOf(const ProcessRecord& record) {
    return record.hProcess.IsValid() ? record.hProcess.StartTime()
                                     : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

std::size_t UnitLeader(const std::vector<ProcessRecord*>& processes) {
    // The entry's program is known from any process that took its names from the entry.
    QString program;
    for (const ProcessRecord* process : processes) {
        if (!process->appProgram.isEmpty()) {
            program = process->appProgram;
            break;
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < processes.size(); ++i) {
        const ProcessRecord& a = *processes[i];
        const ProcessRecord& b = *processes[best];
        const bool aRuns = !program.isEmpty() && a.imagePath == program;
        const bool bRuns = !program.isEmpty() && b.imagePath == program;
        if (aRuns != bRuns) {
            if (aRuns)
                best = i;
            continue;
        }
        const std::uint64_t startA = StartTimeOf(a);
        const std::uint64_t startB = StartTimeOf(b);
        if (startA < startB || (startA == startB && a.pid < b.pid))
            best = i;
    }
    return best;
}

AppFigures SumFigures(const ProcessRecord& leader, const std::vector<ProcessRecord*>& others) {
    AppFigures sum{leader.cpuPercent, leader.privateWorkingSetKB, leader.diskRate,
                   leader.networkRate};
    for (const ProcessRecord* other : others) {
        sum.cpuPercent += other->cpuPercent;
        sum.privateWorkingSetKB += other->privateWorkingSetKB;
        sum.diskRate += other->diskRate;
        sum.networkRate += other->networkRate;
    }
    return sum;
}

}  // namespace kestrin
