#include <limits>

#include "platform/MemoryStatus.h"
#include "platform/linux/Meminfo.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

constexpr std::uint64_t kMaxKB = std::numeric_limits<std::uint64_t>::max() / 1024;

std::uint64_t Bytes(std::uint64_t kb) {
    return std::min(kb, kMaxKB) * 1024;
}

}  // namespace

std::optional<MemoryStatus> ReadMemoryStatus(const SysPaths& paths) {
    try {
        const auto meminfo = text::ReadSmallFile(paths.proc + "/meminfo");
        if (!meminfo)
            return std::nullopt;
        const auto kb = [&meminfo](const char* key) { return MeminfoKB(*meminfo, key); };
        const auto total = kb("MemTotal");
        if (!total)
            return std::nullopt;
        const auto free = kb("MemFree").value_or(0);

        MemoryStatus status;
        status.physicalTotal = Bytes(*total);
        status.physicalAvailable = Bytes(kb("MemAvailable").value_or(free));
        status.commitTotal = Bytes(kb("Committed_AS").value_or(0));
        // Only strict overcommit accounting enforces CommitLimit; otherwise
        // memory and swap together bound what can be committed.
        const auto policy = text::ReadUintFile(paths.proc + "/sys/vm/overcommit_memory");
        status.commitLimit = policy == 2u ? Bytes(kb("CommitLimit").value_or(0))
                                          : Bytes(*total + kb("SwapTotal").value_or(0));
        status.kernelPaged = Bytes(kb("SReclaimable").value_or(0));
        status.kernelNonpaged = Bytes(kb("SUnreclaim").value_or(0) + kb("KernelStack").value_or(0) +
                                      kb("PageTables").value_or(0));
        status.modified = Bytes(kb("Dirty").value_or(0) + kb("Writeback").value_or(0));
        status.freeZero = Bytes(free);
        status.cached = Bytes(kb("Cached").value_or(0));
        return status;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kestrin::platform
