#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/CpuTimes.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

constexpr std::int64_t kUnitsPerSecond = 10'000'000;  // 100-ns units

std::int64_t TicksPerSecond() {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? ticks : 100;
}

// Next blank-separated number of `line`, consumed; 0 when there is none.
std::uint64_t NextNumber(std::string_view& line) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return 0;
    }
    line.remove_prefix(start);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc{}) {
        line = {};
        return 0;
    }
    line.remove_prefix(static_cast<std::size_t>(ptr - line.data()));
    return value;
}

// One "cpuN user nice system idle iowait irq softirq ..." line, in ticks.
void ParseCpuLine(std::string_view line, std::int64_t ticksPerSecond,
                  std::span<ProcessorTimes> times) {
    line.remove_prefix(3);
    std::size_t index = 0;
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), index);
    if (ec != std::errc{} || index >= times.size()) {
        return;
    }
    line.remove_prefix(static_cast<std::size_t>(ptr - line.data()));
    std::uint64_t field[7] = {};
    for (auto& value : field) {
        value = NextNumber(line);
    }
    const auto [user, nice, system, idle, iowait, irq, softirq] = field;
    // Ticks past 2^63 / 10^7 do not occur (that is centuries); cap them anyway.
    const auto units = [ticksPerSecond](std::uint64_t ticks) {
        constexpr std::uint64_t kMaxTicks = 900'000'000'000ull;
        return static_cast<std::int64_t>(std::min(ticks, kMaxTicks)) * kUnitsPerSecond /
               ticksPerSecond;
    };
    ProcessorTimes& out = times[index];
    out.idle = units(idle + iowait);
    out.kernel = units(system + irq + softirq + idle + iowait);
    out.user = units(user + nice);
}

}  // namespace

struct CpuTimesReader::State {
    std::string path;
    int fd = -1;
    std::vector<char> buffer = std::vector<char>(16384);
    std::int64_t ticksPerSecond = TicksPerSecond();

    ~State() {
        if (fd >= 0)
            ::close(fd);
    }

    // The file's text in `buffer`; the size read, or -1.
    ssize_t Load() {
        if (fd < 0)
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            return -1;
        std::size_t used = 0;
        for (;;) {
            if (used == buffer.size())
                buffer.resize(buffer.size() * 2);
            const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                return static_cast<ssize_t>(used);
            used += static_cast<std::size_t>(n);
        }
    }
};

CpuTimesReader::CpuTimesReader(SysPaths paths) : m_state(std::make_unique<State>()) {
    m_state->path = paths.proc + "/stat";
}

CpuTimesReader::~CpuTimesReader() = default;

bool CpuTimesReader::Read(std::span<ProcessorTimes> times) {
    try {
        const ssize_t size = m_state->Load();
        if (size <= 0)
            return false;
        std::string_view text(m_state->buffer.data(), static_cast<std::size_t>(size));
        bool found = false;
        while (!text.empty()) {
            const auto end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            if (line.size() > 3 && line.starts_with("cpu") && line[3] >= '0' && line[3] <= '9') {
                ParseCpuLine(line, m_state->ticksPerSecond, times);
                found = true;
            }
        }
        return found;
    } catch (...) {
        return false;
    }
}

std::optional<TaskCounts> ReadTaskCounts(const SysPaths& paths) {
    try {
        const auto loadavg = text::ReadSmallFile(paths.proc + "/loadavg");
        if (!loadavg)
            return std::nullopt;
        const auto fields = text::SplitFields(*loadavg);
        const auto slash = fields.size() > 3 ? fields[3].find('/') : std::string_view::npos;
        if (slash == std::string_view::npos)
            return std::nullopt;
        const auto threads = text::ParseUint(fields[3].substr(slash + 1));
        if (!threads)
            return std::nullopt;
        TaskCounts counts;
        counts.threads = static_cast<std::uint32_t>(std::min<std::uint64_t>(*threads, UINT32_MAX));
        if (const auto fileNr = text::ReadSmallFile(paths.proc + "/sys/fs/file-nr")) {
            const auto handleFields = text::SplitFields(*fileNr);
            const auto handles =
                handleFields.empty() ? std::nullopt : text::ParseUint(handleFields[0]);
            counts.handles = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(handles.value_or(0), UINT32_MAX));
        }
        return counts;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kestrin::platform
