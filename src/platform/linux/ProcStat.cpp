/*
 * Parses one /proc/PID/stat line into ProcStat and converts clock ticks to 100-ns units. The name
 * is taken between the first '(' and the last ')'. The rest is split at single blanks into fields
 * 3 to 48, and each wanted field is found by its proc(5) number through Index. Fields up to the
 * start time are required, while the policy and the code and argument addresses are optional.
 */
#include "platform/linux/ProcStat.h"

#include <unistd.h>

#include <array>
#include <charconv>

namespace kestrin::platform::proc {
namespace {

// Fields after the name, numbered as in proc(5): index 0 is field 3 (state).
constexpr std::size_t kFirstField = 3;
// A line that stops before this field is rejected.
constexpr std::size_t kRequiredField = 22;  // start time
constexpr std::size_t kStartCodeField = 26;
constexpr std::size_t kEndCodeField = 27;
constexpr std::size_t kPolicyField = 41;
constexpr std::size_t kArgStartField = 48;
// Splitting stops here; any later fields are dropped.
constexpr std::size_t kLastField = kArgStartField;

std::size_t Index(std::size_t field) {
    // For example, field 4 (ppid) maps to index 1.
    return field - kFirstField;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, so "12x" fails; empty text fails because from_chars finds
    // no digits.
    return ec == std::errc{} && ptr == end;
}

// Splits at single blanks, as the kernel writes the line; returns the number of fields.
std::size_t SplitBlanks(std::string_view text,
                        std::array<std::string_view, kLastField - kFirstField + 1>& fields) {
    std::size_t count = 0;
    // At most 46 fields are filled; the remainder after field 48 is left unsplit and ignored.
    while (!text.empty() && count < fields.size()) {
        const auto end = text.find(' ');
        // Two blanks in a row give an empty field, which then fails ParseNumber if that field is
        // read.
        fields[count++] = text.substr(0, end);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return count;
}

}  // namespace

std::optional<ProcStat> ParseProcStat(std::string_view text) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    // The name must be followed by ") " with something after it.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        close + 2 > text.size() || text[close + 1] != ' ') {
        return std::nullopt;
    }
    ProcStat stat;
    stat.comm = text.substr(open + 1, close - open - 1);
    std::string_view rest = text.substr(close + 2);
    // Trailing newlines and blanks are removed so the last field parses as a number.
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' ')) {
        rest.remove_suffix(1);
    }
    std::array<std::string_view, kLastField - kFirstField + 1> f;
    const std::size_t count = SplitBlanks(rest, f);
    // At least 20 fields (index 19 is field 22), and the state must be a single character.
    if (count < Index(kRequiredField) + 1 || f[0].size() != 1) {
        return std::nullopt;
    }
    stat.state = f[0][0];
    // Fields 4, 9, 10, 12, 14, 15, 19, 20 and 22 in proc(5) numbering. nice is signed, so negative
    // values parse.
    const bool ok =
        ParseNumber(f[Index(4)], stat.ppid) && ParseNumber(f[Index(9)], stat.flags) &&
        ParseNumber(f[Index(10)], stat.minorFaults) &&
        ParseNumber(f[Index(12)], stat.majorFaults) && ParseNumber(f[Index(14)], stat.userTicks) &&
        ParseNumber(f[Index(15)], stat.systemTicks) && ParseNumber(f[Index(19)], stat.nice) &&
        ParseNumber(f[Index(20)], stat.threads) && ParseNumber(f[Index(22)], stat.startTicks);
    if (!ok) {
        return std::nullopt;
    }
    std::uint32_t policy = 0;
    // Unlike the addresses below, policy stays empty when absent or unparsable instead of becoming
    // 0.
    if (count > Index(kPolicyField) && ParseNumber(f[Index(kPolicyField)], policy)) {
        stat.policy = policy;
    }
    // Optional: a malformed or missing value reads as unknown.
    const auto optional = [&](std::size_t field, std::uint64_t& value) {
        if (count <= Index(field) || !ParseNumber(f[Index(field)], value)) {
            value = 0;
        }
    };
    optional(kStartCodeField, stat.startCode);
    optional(kEndCodeField, stat.endCode);
    optional(kArgStartField, stat.argStart);
    return stat;
}

std::uint64_t TicksTo100ns(std::uint64_t ticks) {
    // sysconf is queried once. If it fails, 100 ticks per second is assumed.
    static const std::uint64_t perSecond = [] {
        const long hz = ::sysconf(_SC_CLK_TCK);
        return hz > 0 ? static_cast<std::uint64_t>(hz) : 100u;
    }();
    // Split so that large tick counts do not overflow.
    return ticks / perSecond * 10'000'000u + ticks % perSecond * 10'000'000u / perSecond;
}

}  // namespace kestrin::platform::proc
