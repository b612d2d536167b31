#include "procinfo/RecordSampling.h"

#include "platform/ProcessSample.h"
#include "procinfo/CpuUsage.h"
#include "procinfo/ProcessRates.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

std::uint64_t HashCounters(const platform::ProcessMemory& memory) {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a over the counters
    for (const std::uint64_t value :
         {memory.workingSet, memory.peakWorkingSet, memory.privateUsage, memory.pageFaults,
          memory.nonPagedPool, memory.pagedPool.value_or(0)}) {
        hash = (hash ^ value) * 0x100000001b3u;
    }
    return hash;
}

}  // namespace

bool PrivateWorkingSetDue(ProcessRecord& record, const platform::ProcessMemory& memory,
                          std::uint64_t now) {
    const std::uint64_t counters = HashCounters(memory);
    const bool moved = counters != record.memoryCounters;
    const bool afterGap = now - record.memorySampleTime >= kPrivateRereadGap;
    record.memoryCounters = counters;
    record.memorySampleTime = now;
    if (record.privateAge == ProcessRecord::kPrivateUnread || moved || afterGap)
        return true;
    ++record.privateAge;
    return record.privateAge >= kPrivateRereadSamples;
}

bool ReadPrivateWorkingSet(ProcessRecord& record, const platform::SysPaths& paths) {
    const auto sample =
        platform::ReadProcessSample(record.pid, platform::kSamplePrivateWorkingSet, paths);
    if (!sample.privateWorkingSetBytes)
        return false;
    record.privateWorkingSetKB = static_cast<double>(*sample.privateWorkingSetBytes >> 10);
    record.privateAge = 0;
    return true;
}

void SetPrivateEstimate(ProcessRecord& record, double kilobytes) {
    record.privateWorkingSetKB = kilobytes;
    record.privateAge = ProcessRecord::kPrivateUnread;
}

SampledFigures SampleRecordFigures(ProcessRecord& record, const ShownFigures& shown,
                                   std::uint64_t now, int processors,
                                   std::optional<std::uint64_t> networkBytes,
                                   const platform::SysPaths& paths) {
    // The image stamp shares the read of the times: it tells a program started since.
    unsigned what = platform::kSampleIo | platform::kSampleImage;
    if (shown.cpu)
        what |= platform::kSampleTimes;
    if (shown.memory && record.hProcess)
        what |= platform::kSampleMemory;
    const platform::ProcessSample sample = platform::ReadProcessSample(record.pid, what, paths);

    if (shown.cpu && sample.times)
        UpdateCpuUsage(record, now, sample.times->kernel, sample.times->user, processors);
    SampledFigures result;
    result.imageStamp = sample.imageStamp;
    if (sample.suspended)
        record.suspended = *sample.suspended;
    if (shown.memory && sample.memory) {
        const platform::ProcessMemory& memory = *sample.memory;
        record.workingSet = static_cast<double>(memory.workingSet);
        record.peakWorkingSet = static_cast<double>(memory.peakWorkingSet);
        record.pageFaults = static_cast<double>(memory.pageFaults);
        record.commitSize = static_cast<double>(memory.privateUsage);
        record.nonPagedPool = static_cast<double>(memory.nonPagedPool);
        if (PrivateWorkingSetDue(record, memory, now))
            result.memoryRead = ReadPrivateWorkingSet(record, paths);
    }
    UpdateDiskRate(record, now, sample.storageBytes);
    if (shown.network)
        UpdateNetworkRate(record, now, networkBytes);
    return result;
}

}  // namespace kestrin
