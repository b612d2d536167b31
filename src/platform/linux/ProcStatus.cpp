/*
 * Parses /proc/PID/status text line by line into ProcStatus, keeping only a few keys. Each line
 * splits at its first colon into key and value, and ParseLine dispatches on the exact key. Each
 * value parser returns empty on a malformed value, so that field stays unset, and a key repeated
 * later overwrites the earlier one.
 */
#include "platform/linux/ProcStatus.h"

#include "platform/linux/TextFile.h"

namespace kestrin::platform::proc {
namespace {

// "1234 kB" -> 1234.
std::optional<std::uint64_t> ParseKB(std::string_view value) {
    value = text::Trim(value);
    // The exact " kB" suffix is required after trimming; a value with any other unit gives empty.
    if (!value.ends_with(" kB")) {
        return std::nullopt;
    }
    value.remove_suffix(3);
    return text::ParseUint(value);
}

// "Uid:\treal\teffective\tsaved\tfs" -> effective.
std::optional<std::uint32_t> ParseEffectiveUid(std::string_view value) {
    value = text::Trim(value);
    // The real UID ends at the first blank or tab; what follows is skipped.
    const auto tab = value.find_first_of(" \t");
    if (tab == std::string_view::npos) {
        return std::nullopt;
    }
    value.remove_prefix(tab);
    value = text::Trim(value);
    // The effective UID ends at the next blank or tab, if any.
    value = value.substr(0, value.find_first_of(" \t"));
    const auto uid = text::ParseUint(value);
    // Values that do not fit 32 bits are refused rather than truncated.
    if (!uid || *uid > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*uid);
}

std::optional<std::uint32_t> ParseCount(std::string_view value) {
    const auto count = text::ParseUint(value);
    if (!count || *count > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*count);
}

void ParseLine(std::string_view key, std::string_view value, ProcStatus& status) {
    if (key == "Uid") {
        status.effectiveUid = ParseEffectiveUid(value);
    } else if (key == "Threads") {
        status.threads = ParseCount(value);
    } else if (key == "VmRSS") {
        status.vmRssKB = ParseKB(value);
    } else if (key == "VmHWM") {
        status.vmHwmKB = ParseKB(value);
    } else if (key == "RssAnon") {
        status.rssAnonKB = ParseKB(value);
    } else if (key == "VmSwap") {
        status.vmSwapKB = ParseKB(value);
    } else if (key == "VmPTE") {
        status.vmPteKB = ParseKB(value);
    }
}

}  // namespace

ProcStatus ParseProcStatus(std::string_view text) {
    ProcStatus status;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line with no newline is consumed whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto colon = line.find(':');
        // A line without a colon is skipped.
        if (colon != std::string_view::npos) {
            ParseLine(line.substr(0, colon), line.substr(colon + 1), status);
        }
    }
    return status;
}

}  // namespace kestrin::platform::proc
