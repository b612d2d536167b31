#include "procinfo/RecordSampling.h"

#include "platform/ProcessSample.h"
#include "procinfo/CpuUsage.h"
#include "procinfo/ProcessRates.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {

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
    if (shown.memory && sample.memory) {
        const double before = record.workingSet;
        const platform::ProcessMemory& memory = *sample.memory;
        record.workingSet = static_cast<double>(memory.workingSet);
        record.peakWorkingSet = static_cast<double>(memory.peakWorkingSet);
        record.pageFaults = static_cast<double>(memory.pageFaults);
        record.commitSize = static_cast<double>(memory.privateUsage);
        record.nonPagedPool = static_cast<double>(memory.nonPagedPool);
        if (record.workingSet != before) {
            const auto priv =
                platform::ReadProcessSample(record.pid, platform::kSamplePrivateWorkingSet, paths);
            if (priv.privateWorkingSetBytes) {
                record.privateWorkingSetKB =
                    static_cast<double>(*priv.privateWorkingSetBytes >> 10);
            }
            result.memoryRead = true;
        }
    }
    UpdateDiskRate(record, now, sample.storageBytes);
    if (shown.network)
        UpdateNetworkRate(record, now, networkBytes);
    return result;
}

}  // namespace kestrin
