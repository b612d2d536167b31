/*
 * Reads the kernel's per-disk I/O statistics file under the configured proc root into a reusable
 * table with one name and optional counters per line. Refresh splits each line with SplitInto,
 * keeps every line that has a name even when its counters fail to parse, and hashes the sequence
 * of names into a signature so callers can tell when the set or order of disks changed. Find
 * searches only the first m_count entries. m_lines only grows, so entries past m_count are stale
 * and get reused by the next Refresh.
 */
#include <algorithm>
#include <array>
#include <functional>

#include "platform/DiskStats.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

// Fields of a /proc/diskstats line: "major minor name" then the statistics.
constexpr std::size_t kName = 2;
constexpr std::size_t kReads = 3;
constexpr std::size_t kSectorsRead = 5;
constexpr std::size_t kReadMs = 6;
constexpr std::size_t kWrites = 7;
constexpr std::size_t kSectorsWritten = 9;
constexpr std::size_t kWriteMs = 10;
constexpr std::size_t kBusyMs = 12;
// The fewest fields a line may have and still get counters. Fields 3 through 13 must all parse,
// and fields past the 14th are never split out.
constexpr std::size_t kLeastFields = 14;

using Fields = std::array<std::string_view, kLeastFields>;

// Splits a line at blanks into at most kLeastFields fields, without allocating.
std::size_t SplitInto(std::string_view line, Fields& fields) {
    std::size_t n = 0;
    std::size_t pos = 0;
    // Stops once the array is full, so extra trailing fields are ignored rather than overflowing
    // it.
    while (n < fields.size()) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos)
            break;
        // The last field has no blank after it, so find_first_of gives npos and min clamps it to
        // the line end: for "8 0 sda", pos 4 gives end 7 and the field "sda".
        const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        fields[n++] = line.substr(pos, end - pos);
        pos = end;
    }
    return n;
}

std::optional<DiskCounters> ParseCounters(const Fields& fields, std::size_t count) {
    if (count < kLeastFields)
        return std::nullopt;
    // Slots 0 to 2 (major, minor, name) stay zero because the loop starts at kReads.
    std::uint64_t v[kLeastFields] = {};
    for (std::size_t i = kReads; i < kLeastFields; ++i) {
        const auto value = text::ParseUint(fields[i]);
        if (!value)
            return std::nullopt;  // truncated, signed or beyond 64 bits
        v[i] = *value;
    }
    DiskCounters counters;
    counters.sectorsRead = v[kSectorsRead];
    counters.sectorsWritten = v[kSectorsWritten];
    // Completed reads and writes are summed into one count, and read and write milliseconds into
    // one wait time.
    counters.completedIos = v[kReads] + v[kWrites];
    counters.ioWaitMs = v[kReadMs] + v[kWriteMs];
    counters.busyMs = v[kBusyMs];
    return counters;
}

}  // namespace

DiskStatsReader::DiskStatsReader(SysPaths paths) : m_paths(std::move(paths)) {}

bool DiskStatsReader::Refresh() {
    // Resetting the count first means that when the read fails, Find answers nullopt for every
    // name rather than returning the previous table.
    m_count = 0;
    std::uint64_t signature = 0;
    const std::string path = m_paths.proc + "/diskstats";
    try {
        if (!text::ReadFileInto(path.c_str(), m_buffer, 4 * 1024 * 1024)) {
            m_signature = 0;
            return false;
        }
        Fields fields;
        std::string_view rest = m_buffer;
        while (!rest.empty()) {
            const std::size_t eol = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, eol);
            // min(eol + 1, size) consumes the final line even when it has no trailing newline.
            rest.remove_prefix(std::min(eol + 1, rest.size()));
            const std::size_t count = SplitInto(line, fields);
            // Blank lines give 0 fields, and lines without a name field are skipped.
            if (count <= kName)
                continue;
            // Existing Line objects are reused in place, so their name strings keep their capacity
            // across refreshes.
            if (m_count == m_lines.size())
                m_lines.emplace_back();
            Line& entry = m_lines[m_count++];
            entry.name.assign(fields[kName]);
            // A line with too few or unparsable fields is still listed, but with nullopt counters.
            entry.counters = ParseCounters(fields, count);
            // Multiplies by the FNV prime and then XORs each name's hash, so order matters: names
            // a,b give h(a)*p ^ h(b), while b,a gives a different value.
            signature = signature * 1099511628211ull ^ std::hash<std::string_view>{}(fields[kName]);
        }
    } catch (...) {
        // Any exception while filling the table leaves it empty and the signature zero, the same
        // outcome as a failed read.
        m_count = 0;
        m_signature = 0;
        return false;
    }
    m_signature = signature;
    return true;
}

// A linear scan over the valid entries, where the first entry with that name wins.
std::optional<DiskCounters> DiskStatsReader::Find(std::string_view name) const {
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_lines[i].name == name)
            return m_lines[i].counters;
    }
    return std::nullopt;
}

}  // namespace kestrin::platform
