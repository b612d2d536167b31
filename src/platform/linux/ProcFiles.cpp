/*
 * Reads per-process files under a proc root and finds kernel threads. Paths are built as
 * root/pid/name. ReadPidRecord tries one read into a reused buffer and falls back to ReadPidFile,
 * and ReadPidStat parses what it reads, so the returned ProcStat's name points into the caller's
 * buffer. ListPids gives the numeric entries sorted, FindSystemPid tries PID 2 before scanning
 * them, and VisitKernelThreads narrows its candidates to the daemon's children list when that list
 * is readable.
 */
#include "platform/linux/ProcFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/linux/TextFile.h"

namespace kestrin::platform::proc {
namespace {

// Checked first, so the common case costs one stat read instead of a directory scan.
constexpr std::uint32_t kUsualSystemPid = 2;

void AppendPidPath(std::string& out, const std::string& root, std::uint32_t pid,
                   std::string_view name) {
    // Sixteen characters hold any uint32 (at most 10 digits), so to_chars cannot run out of room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, pid).ptr;
    // assign replaces what was there, which lets callers reuse a thread_local string's storage
    // from call to call.
    out.assign(root);
    out += '/';
    out.append(digits, end);
    out += '/';
    out += name;
}

std::optional<std::uint32_t> ParsePid(std::string_view name) {
    // A leading digit is required, which rejects entries such as "." and "self" before parsing.
    if (name.empty() || name.front() < '0' || name.front() > '9') {
        return std::nullopt;
    }
    const auto value = text::ParseUint(name);
    // Values above UINT32_MAX are refused rather than truncated.
    if (!value || *value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

bool IsSystemTask(const std::string& root, std::uint32_t pid, std::string& buffer) {
    const auto stat = ReadPidStat(root, pid, buffer);
    // PID 1 also has parent 0, so the kernel-thread flag is what separates the daemon from init.
    return stat && stat->ppid == 0 && stat->IsKernelThread();
}

}  // namespace

std::string PidPath(const std::string& root, std::uint32_t pid, std::string_view name) {
    std::string path;
    AppendPidPath(path, root, pid, name);
    return path;
}

bool ReadPidFile(const std::string& root, std::uint32_t pid, std::string_view name,
                 std::string& out, std::size_t maxBytes) {
    // Kept per thread so its capacity survives between calls and each read avoids a fresh
    // allocation.
    thread_local std::string path;
    AppendPidPath(path, root, pid, name);
    return text::ReadFileInto(path.c_str(), out, maxBytes);
}

bool ReadPidRecord(const std::string& root, std::uint32_t pid, std::string_view name,
                   std::string& out) {
    constexpr std::size_t kFirstRead = 8192;
    thread_local std::string path;
    AppendPidPath(path, root, pid, name);
    // O_CLOEXEC keeps the descriptor out of any program started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.clear();
        return false;
    }
    // The buffer is at least 8192 bytes, or larger if out already grew, for instance during an
    // earlier fallback read.
    out.resize(std::max(out.capacity(), kFirstRead));
    ssize_t n = 0;
    do {
        n = ::read(fd, out.data(), out.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // Only a read strictly shorter than the buffer counts as complete. For example, 8192 bytes
    // into an 8192-byte buffer may be cut short, so it goes to the fallback, as does n < 0.
    if (n >= 0 && static_cast<std::size_t>(n) < out.size()) {
        out.resize(static_cast<std::size_t>(n));
        return true;
    }
    // A record larger than the buffer (or a failed read): read it the ordinary way.
    return ReadPidFile(root, pid, name, out);
}

std::optional<ProcStat> ReadPidStat(const std::string& root, std::uint32_t pid,
                                    std::string& buffer) {
    if (!ReadPidRecord(root, pid, "stat", buffer)) {
        return std::nullopt;
    }
    // The returned view points into buffer, which must stay unchanged while the stat is in use.
    return ParseProcStat(buffer);
}

bool ListPids(const std::string& root, std::vector<std::uint32_t>& pids) {
    // Cleared first, so on failure pids is empty.
    pids.clear();
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) {
        return false;
    }
    // readdir returns null both at the end and on an error; either ends the loop and true is still
    // returned.
    while (const dirent* entry = ::readdir(dir)) {
        if (const auto pid = ParsePid(entry->d_name)) {
            pids.push_back(*pid);
        }
    }
    ::closedir(dir);
    // readdir gives no defined order, hence the sort.
    std::sort(pids.begin(), pids.end());
    return true;
}

std::optional<std::uint32_t> FindSystemPid(const std::string& root) {
    std::string buffer;
    if (IsSystemTask(root, kUsualSystemPid, buffer)) {
        return kUsualSystemPid;
    }
    std::vector<std::uint32_t> pids;
    if (!ListPids(root, pids)) {
        return std::nullopt;
    }
    for (const std::uint32_t pid : pids) {
        // PID 2 was already checked above. One buffer serves every check.
        if (pid != kUsualSystemPid && IsSystemTask(root, pid, buffer)) {
            return pid;
        }
    }
    return std::nullopt;
}

void VisitKernelThreads(const std::string& root, std::uint32_t systemPid,
                        const std::function<void(std::uint32_t, const ProcStat&)>& visit) {
    std::vector<std::uint32_t> candidates;
    const auto pidText = std::to_string(systemPid);
    // The children list of the daemon's main thread: <root>/<pid>/task/<pid>/children.
    const auto children =
        text::ReadSmallFile(root + "/" + pidText + "/task/" + pidText + "/children");
    if (children) {
        for (const auto field : text::SplitFields(text::Trim(*children))) {
            if (const auto pid = ParsePid(field)) {
                candidates.push_back(*pid);
            }
        }
        // The daemon is not in its own children list, but callers are told it is visited, so it is
        // added here.
        candidates.push_back(systemPid);
        std::sort(candidates.begin(), candidates.end());
    } else {
        // If listing fails, candidates stays empty and nothing is visited.
        ListPids(root, candidates);
    }
    // A child of the daemon may be a user-mode helper: only the flag tells.
    std::string buffer;
    for (const std::uint32_t pid : candidates) {
        const auto stat = ReadPidStat(root, pid, buffer);
        // A task that ended after listing fails ReadPidStat and is skipped.
        if (stat && stat->IsKernelThread()) {
            visit(pid, *stat);
        }
    }
}

}  // namespace kestrin::platform::proc
