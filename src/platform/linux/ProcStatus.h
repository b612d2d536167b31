#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin::platform::proc {

// The fields of /proc/PID/status that the process queries use. Sizes in kB; a
// missing line leaves its field empty (kernel threads and zombies have no memory lines).
struct ProcStatus {
    std::optional<std::uint32_t> effectiveUid;
    std::optional<std::uint32_t> threads;
    std::optional<std::uint64_t> vmRssKB;
    std::optional<std::uint64_t> vmHwmKB;
    std::optional<std::uint64_t> rssAnonKB;
    std::optional<std::uint64_t> vmSwapKB;
    std::optional<std::uint64_t> vmPteKB;
};

// One pass over the text; malformed lines are skipped.
ProcStatus ParseProcStatus(std::string_view text);

}  // namespace kestrin::platform::proc
