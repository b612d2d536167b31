/*
 * Lists a process's open-file directory under the given root and keeps the inode numbers of
 * entries whose links read "socket:[N]". OpenFilesReadable only tries to open that directory, to
 * learn whether access is possible without listing it.
 */
#include "platform/linux/SocketInodes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/ProcFiles.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform::proc {
namespace {

// "socket:[12345]" -> 12345.
bool ParseSocketLink(std::string_view link, std::uint64_t& inode) {
    constexpr std::string_view kPrefix = "socket:[";
    if (!link.starts_with(kPrefix) || !link.ends_with(']')) {
        return false;
    }
    link.remove_prefix(kPrefix.size());
    link.remove_suffix(1);
    const auto value = text::ParseUint(link);
    // An empty number, or one not starting with a digit, is refused even when ParseUint returns a
    // value.
    if (!value || link.empty() || link.front() < '0' || link.front() > '9') {
        return false;
    }
    inode = *value;
    return true;
}

}  // namespace

bool ReadSocketInodes(const std::string& root, std::uint32_t pid,
                      std::vector<std::uint64_t>& inodes) {
    inodes.clear();
    const int dirFd = ::open(PidPath(root, pid, "fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    // fdopendir takes over dirFd on success, so closedir later closes it; only on failure is dirFd
    // closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return false;
    }
    // readlinkat does not terminate the text, so the returned length bounds it. "socket:[" plus a
    // 20-digit inode and "]" takes 29 bytes.
    char link[64];
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const ssize_t length = ::readlinkat(dirFd, entry->d_name, link, sizeof link);
        if (length < 0 && errno == EACCES) {
            break;  // one access check guards every link of the process
        }
        std::uint64_t inode = 0;
        // Links that fail for other reasons, or that name no socket, are skipped. A stop at EACCES
        // still returns true with the inodes found so far.
        if (length > 0 && ParseSocketLink({link, static_cast<std::size_t>(length)}, inode)) {
            inodes.push_back(inode);
        }
    }
    ::closedir(dir);
    return true;
}

bool OpenFilesReadable(const std::string& root, std::uint32_t pid) {
    const int dirFd = ::open(PidPath(root, pid, "fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    ::close(dirFd);
    return true;
}

}  // namespace kestrin::platform::proc
