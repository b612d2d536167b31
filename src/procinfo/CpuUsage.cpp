#include "procinfo/CpuUsage.h"

#include <algorithm>

#include "procinfo/ProcessRecord.h"

namespace kestrin {

double UpdateCpuUsage(ProcessRecord& record, std::uint64_t now, std::uint64_t kernel,
                      std::uint64_t user, int processors) {
    const bool first = record.lastSampleTime == 0;
    if (!first && now > record.lastSampleTime) {
        // Times can step back when a kernel thread or a child is reaped; count
        // that interval as idle rather than as a huge unsigned difference.
        const std::uint64_t used =
            (kernel >= record.lastKernelTime ? kernel - record.lastKernelTime : 0) +
            (user >= record.lastUserTime ? user - record.lastUserTime : 0);
        const double elapsed = static_cast<double>(now - record.lastSampleTime);
        record.cpuPercent = static_cast<double>(used) / elapsed / std::max(processors, 1) * 100.0;
    }
    if (first || now > record.lastSampleTime) {
        record.lastSampleTime = now;
        record.lastKernelTime = kernel;
        record.lastUserTime = user;
    }
    return record.cpuPercent;
}

}  // namespace kestrin
