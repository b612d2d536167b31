/*
 * Answers per-process questions from the proc tree and the system files under the roots in
 * SysPaths: the process list, and a pid's user, image path, caption, command line, word size,
 * execute-protection flag, priority class and login session. The idle pseudo-process kIdlePid is
 * listed, but every per-pid query answers empty, zero, false or Unknown for it. Readers return
 * empty values rather than errors when a file is gone or unreadable, because a process can exit
 * between calls. Two function-local caches, each behind its own mutex, keep uid-to-name lookups
 * and the UID_MIN setting per etc root.
 */
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/ProcessQueries.h"
#include "platform/SessionIdMap.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcStatus.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {
namespace {

constexpr std::uint32_t kRootUid = 0;
constexpr std::uint32_t kNobodyUid = 65534;
constexpr std::uint32_t kDefaultUidMin = 1000;
constexpr std::uint64_t kReadImpliesExec = 0x0400000;
constexpr std::size_t kMaxCommandLine = 64 * 1024 * 1024;

enum Policy : std::uint32_t { kFifo = 1, kRoundRobin = 2, kIdle = 5, kDeadline = 6 };

// The first bytes of a file; "" when unreadable.
std::string ReadPrefix(const std::string& path, std::size_t size) {
    // The string starts at full size and is cut to the bytes actually read. A file shorter than
    // size gives a shorter result, and an empty file gives the same empty string as a failed open.
    std::string text(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, text.data() + used, size - used);
        // A read interrupted by a signal is retried. A zero (end of file) or any other error stops
        // with what was read so far.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(used);
    return text;
}

std::string ReadLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        // readlink adds no terminator and truncates silently, so only a length below the buffer
        // size is known to be complete. The buffer doubles from 256 bytes and gives up with an
        // empty result at 1 MiB.
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        if (target.size() >= 1024 * 1024) {
            return {};
        }
        target.resize(target.size() * 2);
    }
}

std::string_view BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void AppendArgument(std::string& line, std::string_view argument) {
    if (!line.empty()) {
        line += ' ';
    }
    // Empty arguments, and arguments holding a blank or tab, are wrapped in double quotes so the
    // line keeps their boundaries. Quotes inside an argument are left as they are.
    if (argument.empty() || argument.find_first_of(" \t") != std::string_view::npos) {
        line += '"';
        line += argument;
        line += '"';
    } else {
        line += argument;
    }
}

// NUL-separated arguments to one line. A program that rewrote its arguments into one
// text with blanks (a process title) is shown as it stands, not quoted.
std::string JoinArguments(std::string_view raw) {
    // Trailing NULs are dropped first, so a list ending in its usual NUL does not gain an extra
    // empty argument. Example: "ls\0-l\0a b\0" becomes ls -l "a b", and "a\0\0b\0" becomes a "" b.
    while (!raw.empty() && raw.back() == '\0') {
        raw.remove_suffix(1);
    }
    if (raw.find('\0') == std::string_view::npos) {
        return std::string(raw);
    }
    std::string line;
    line.reserve(raw.size() + 16);
    while (true) {
        const auto end = raw.find('\0');
        AppendArgument(line, raw.substr(0, end));
        if (end == std::string_view::npos) {
            return line;
        }
        raw.remove_prefix(end + 1);
    }
}

PriorityClass PriorityOf(const proc::ProcStat& stat) {
    // Scheduling policies FIFO, round-robin and deadline count as realtime, and idle counts as
    // low. Any other policy falls through to the nice value.
    if (stat.policy) {
        switch (*stat.policy) {
            case kFifo:
            case kRoundRobin:
            case kDeadline:
                return PriorityClass::Realtime;
            case kIdle:
                return PriorityClass::Low;
            default:
                break;
        }
    }
    // Example: nice -15 gives High, -3 gives AboveNormal, 5 gives BelowNormal and 15 gives Low.
    if (stat.nice <= -10) {
        return PriorityClass::High;
    }
    if (stat.nice < 0) {
        return PriorityClass::AboveNormal;
    }
    if (stat.nice == 0) {
        return PriorityClass::Normal;
    }
    return stat.nice <= 10 ? PriorityClass::BelowNormal : PriorityClass::Low;
}

// "<prefix>X<suffix>" -> X, when X is not empty.
std::optional<std::string_view> Between(std::string_view text, std::string_view prefix,
                                        std::string_view suffix) {
    // The length test keeps X non-empty. Example: Between("session-3.scope", "session-", ".scope")
    // gives "3", while "session-.scope" gives nothing.
    if (text.size() <= prefix.size() + suffix.size() || !text.starts_with(prefix) ||
        !text.ends_with(suffix)) {
        return std::nullopt;
    }
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

// The session a user's display runs in, as the login manager records it.
std::uint32_t DisplaySessionOfUser(std::string_view uid, const SysPaths& paths) {
    // The first DISPLAY= line of the user's record names a session, which SessionIdMap turns into
    // a number. A missing file or line gives 0.
    const auto text =
        text::ReadSmallFile(paths.run + "/systemd/users/" + std::string(uid), 64 * 1024);
    if (!text) {
        return 0;
    }
    for (const auto line : text::SplitLines(*text)) {
        if (const auto id = Between(line, "DISPLAY=", "")) {
            return SessionIdMap::Shared().NumberOf(*id);
        }
    }
    return 0;
}

std::uint32_t SessionFromCgroups(std::string_view cgroups, const SysPaths& paths) {
    std::optional<std::string_view> userUid;
    for (const auto line : text::SplitLines(cgroups)) {
        const auto colon = line.find(':');
        // A cgroup line reads "hierarchy:controllers:path", so the path starts after the second
        // colon. Lines with fewer than two colons are skipped.
        const auto pathStart = colon == std::string_view::npos ? colon : line.find(':', colon + 1);
        if (pathStart == std::string_view::npos) {
            continue;
        }
        std::string_view path = line.substr(pathStart + 1);
        while (!path.empty()) {
            const auto slash = path.find('/');
            const auto part = path.substr(0, slash);
            if (const auto id = Between(part, "session-", ".scope")) {
                return SessionIdMap::Shared().NumberOf(*id);
            }
            if (const auto uid = Between(part, "user@", ".service"); uid && !userUid) {
                userUid = uid;
            }
            path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        }
    }
    return userUid && text::ParseUint(*userUid) ? DisplaySessionOfUser(*userUid, paths) : 0;
}

std::uint32_t ReadUidMin(const std::string& etc) {
    const auto text = text::ReadSmallFile(etc + "/login.defs");
    if (!text) {
        return kDefaultUidMin;
    }
    for (const auto line : text::SplitLines(*text)) {
        const auto fields = text::SplitFields(line);
        if (fields.size() >= 2 && fields[0] == "UID_MIN") {
            const auto value = text::ParseUint(fields[1]);
            // The first UID_MIN line decides, even when its value cannot be parsed or exceeds 32
            // bits. In that case the default is returned without looking further.
            return value && *value <= UINT32_MAX ? static_cast<std::uint32_t>(*value)
                                                 : kDefaultUidMin;
        }
    }
    return kDefaultUidMin;
}

// Cached per file; a changed file (other inode, time or size) is read again.
std::uint32_t UidMin(const std::string& etc) {
    struct Entry {
        struct stat identity {};
        std::uint32_t uidMin = kDefaultUidMin;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Entry> cache;
    struct stat identity {};
    // When the file cannot be stat'ed, the default is returned without creating or changing a
    // cache entry.
    if (::stat((etc + "/login.defs").c_str(), &identity) != 0) {
        return kDefaultUidMin;
    }
    const std::lock_guard lock(mutex);
    Entry& entry = cache[etc];
    // The file is read again when the inode, device, modification time to the nanosecond, or size
    // differs from the identity stored at the last read.
    if (entry.identity.st_ino != identity.st_ino || entry.identity.st_dev != identity.st_dev ||
        entry.identity.st_mtim.tv_sec != identity.st_mtim.tv_sec ||
        entry.identity.st_mtim.tv_nsec != identity.st_mtim.tv_nsec ||
        entry.identity.st_size != identity.st_size) {
        entry.identity = identity;
        entry.uidMin = ReadUidMin(etc);
    }
    return entry.uidMin;
}

std::string LookUpUserName(std::uint32_t uid) {
    // sysconf can return -1 when there is no limit, so the buffer then starts at 16 KiB. On ERANGE
    // the buffer doubles up to 1 MiB. Any other error, or an unknown uid, gives "".
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    for (;;) {
        passwd entry{};
        passwd* result = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && result != nullptr && result->pw_name ? result->pw_name : "";
    }
}

}  // namespace

std::optional<std::uint32_t> SystemProcessId(const SysPaths& paths) {
    return proc::FindSystemPid(paths.proc);
}

std::optional<std::vector<std::uint32_t>> EnumProcesses(const SysPaths& paths) {
    std::vector<std::uint32_t> pids;
    if (!proc::ListPids(paths.proc, pids)) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> hidden;
    if (const auto system = proc::FindSystemPid(paths.proc)) {
        // Every kernel thread except the system pid is hidden, so the system pid stays in the list
        // while its threads do not.
        proc::VisitKernelThreads(paths.proc, *system, [&](std::uint32_t pid, const auto&) {
            if (pid != *system) {
                hidden.push_back(pid);
            }
        });
    }
    // kIdlePid comes first. set_difference needs pids and hidden in ascending order, and unique
    // removes adjacent repeats, such as kIdlePid when the listing also starts with it.
    std::vector<std::uint32_t> result{kIdlePid};
    result.reserve(pids.size() + 1);
    std::set_difference(pids.begin(), pids.end(), hidden.begin(), hidden.end(),
                        std::back_inserter(result));
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

std::optional<std::uint32_t> ProcessUid(std::uint32_t pid, const SysPaths& paths) {
    std::string text;
    if (pid == kIdlePid || !proc::ReadPidFile(paths.proc, pid, "status", text)) {
        return std::nullopt;
    }
    return proc::ParseProcStatus(text).effectiveUid;
}

std::string ProcessUserName(std::uint32_t pid, const SysPaths& paths) {
    const auto uid = ProcessUid(pid, paths);
    return uid ? UserNameOfUid(*uid) : std::string();
}

std::string UserNameOfUid(std::uint32_t uid) {
    static std::mutex mutex;
    static std::unordered_map<std::uint32_t, std::string> cache;
    {
        // The lock is released during the lookup so a slow name service does not block other
        // callers. Two threads missing the same uid may both look it up, and emplace keeps the
        // first name stored. Failed lookups are cached as "".
        const std::lock_guard lock(mutex);
        if (const auto found = cache.find(uid); found != cache.end()) {
            return found->second;
        }
    }
    std::string name = LookUpUserName(uid);
    const std::lock_guard lock(mutex);
    return cache.emplace(uid, std::move(name)).first->second;
}

std::string ProcessImagePath(std::uint32_t pid, const SysPaths& paths) {
    if (pid == kIdlePid) {
        return {};
    }
    std::string path = ReadLink(proc::PidPath(paths.proc, pid, "exe"));
    constexpr std::string_view kDeleted = " (deleted)";
    // The kernel appends " (deleted)" to the exe link target once the file has been removed, so
    // the suffix is cut off.
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return path;
}

std::string ProcessCaption(std::uint32_t pid, const SysPaths& paths) {
    std::string buffer;
    const auto stat = pid == kIdlePid ? std::nullopt : proc::ReadPidStat(paths.proc, pid, buffer);
    if (!stat) {
        return {};
    }
    const std::string comm(stat->comm);
    // comm is the kernel's short name and can be truncated. The base name of the first argument is
    // preferred when it starts with comm. Example: comm "long-program-na" with argument
    // "/opt/x/long-program-name" gives "long-program-name".
    const std::string argv = ReadPrefix(proc::PidPath(paths.proc, pid, "cmdline"), 4096);
    const auto end = argv.find('\0');
    // When no NUL is found within the first 4096 bytes, as with a long or rewritten argument list,
    // comm is used.
    if (comm.empty() || end == std::string::npos) {
        return comm;
    }
    const std::string_view base = BaseName(std::string_view(argv).substr(0, end));
    return base.starts_with(comm) ? std::string(base) : comm;
}

std::string ProcessArgumentPath(std::uint32_t pid, const SysPaths& paths) {
    if (pid == kIdlePid) {
        return {};
    }
    constexpr std::size_t kLongestPath = 4096;
    // One extra byte lets the NUL after a path of full length still be read. Without a NUL, the
    // result is empty.
    const std::string argv =
        ReadPrefix(proc::PidPath(paths.proc, pid, "cmdline"), kLongestPath + 1);
    const auto end = argv.find('\0');
    // Only an absolute first argument that names an existing regular file is returned. Relative,
    // empty or non-file arguments give "".
    if (end == std::string::npos || end == 0 || argv[0] != '/') {
        return {};
    }
    std::string path = argv.substr(0, end);
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
        return {};
    }
    return path;
}

std::string ProcessCommandLine(std::uint32_t pid, const SysPaths& paths) {
    std::string raw;
    if (pid == kIdlePid || !proc::ReadPidFile(paths.proc, pid, "cmdline", raw, kMaxCommandLine)) {
        return {};
    }
    return JoinArguments(raw);
}

bool ProcessIs32Bit(std::uint32_t pid, const SysPaths& paths) {
    if (pid == kIdlePid) {
        return false;
    }
    const std::string header = ReadPrefix(proc::PidPath(paths.proc, pid, "exe"), 5);
    // The ELF header holds a 4-byte magic, then a class byte at offset 4, where 1 means 32-bit. A
    // short or non-ELF image gives false.
    return header.size() == 5 &&
           header.starts_with(
               "\x7f"
               "ELF") &&
           header[4] == 1;
}

std::optional<std::uint32_t> ProcessDepFlags(std::uint32_t pid, const SysPaths& paths) {
    std::string text;
    if (pid == kIdlePid || !proc::ReadPidFile(paths.proc, pid, "personality", text, 256)) {
        return std::nullopt;
    }
    // The personality file is hexadecimal. With the read-implies-exec flag set, the result is 0
    // (no execute protection); otherwise it is 1.
    const auto persona = text::ParseUint(text, 16);
    if (!persona) {
        return std::nullopt;
    }
    return (*persona & kReadImpliesExec) != 0 ? 0u : 1u;
}

PriorityClass ProcessPriorityClass(std::uint32_t pid, const SysPaths& paths) {
    std::string buffer;
    const auto stat = pid == kIdlePid ? std::nullopt : proc::ReadPidStat(paths.proc, pid, buffer);
    return stat ? PriorityOf(*stat) : PriorityClass::Unknown;
}

std::uint32_t ProcessSessionId(std::uint32_t pid, const SysPaths& paths) {
    std::string text;
    if (pid == kIdlePid || !proc::ReadPidFile(paths.proc, pid, "cgroup", text)) {
        return 0;
    }
    return SessionFromCgroups(text, paths);
}

std::string SystemAccountName() {
    return "root";
}

bool IsSystemAccount(std::uint32_t uid, const SysPaths& paths) {
    // Root is always a system account and nobody never is. Others count as system below UID_MIN:
    // with UID_MIN 1000, uid 999 is a system account and 1000 is not.
    if (uid == kRootUid) {
        return true;
    }
    return uid != kNobodyUid && uid < UidMin(paths.etc);
}

std::string ServiceHostPath(const SysPaths& paths) {
    namespace fs = std::filesystem;
    // The service manager lives in lib/ beside the data root (/usr/share -> /usr), or
    // in the legacy /lib.
    const fs::path roots[] = {fs::path(paths.xdgData).parent_path(),
                              fs::path(paths.etc).parent_path()};
    // The data root's parent is tried before the etc root's parent. realpath resolves links and
    // returns memory from malloc, which is released with free. The first candidate that exists
    // wins, and neither existing gives "".
    for (const auto& root : roots) {
        const std::string candidate = (root / "lib/systemd/systemd").string();
        if (char* real = ::realpath(candidate.c_str(), nullptr)) {
            std::string result(real);
            ::free(real);
            return result;
        }
    }
    return {};
}

}  // namespace kestrin::platform
