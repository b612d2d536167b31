#include "procinfo/AppUnitRecheck.h"

#include "platform/AppIdentity.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"

namespace kestrin {

bool AppUnitCheckDue(const ProcessRecord& record, std::uint64_t tick) {
    // Not before the attributes are in, nor while they are read again anyway.
    return record.filled && !record.refillPending && record.hProcess &&
           (tick + record.serial) % kAppUnitTicks == 0;
}

bool RecheckAppUnit(ProcessTable& table, ProcessRecord& record, std::uint64_t tick,
                    const platform::SysPaths& paths) {
    if (!AppUnitCheckDue(record, tick))
        return false;
    table.NoteAppUnit(record, platform::ProcessAppUnit(record.pid, paths));
    return true;
}

}  // namespace kestrin
