/*
 * Inspects, reads and replaces a state file, resolving its name only through a descriptor of its
 * folder. ReadStateFile looks at the entry without following links, opens it without following
 * links, blocking on a FIFO or taking a terminal, and compares device and inode with the first
 * look, so a swapped entry is reported instead of read. ReplaceStateFile writes a fresh, randomly
 * named file beside the target, syncs it and renames it over the name, taking permissions from
 * facts of an earlier inspection. RemoveStaleStateFiles deletes such temporaries left behind by an
 * interrupted replace.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/StateFile.h"

namespace kestrin::platform {
namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    // Owns one descriptor, with -1 meaning none. Copying is deleted so the descriptor is closed
    // once.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The folder and the name within it; every call goes through the folder's
// descriptor so that the name is looked up in one place only.
struct SplitPath {
    std::string folder;
    std::string name;
};

// For example, "state" gives {".", "state"}, "/state" gives {"/", "state"} and "/a/b/state" gives
// {"/a/b", "state"}.
SplitPath Split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Character and block devices both map to Device; sockets and any other type fall to Other.
PathKind KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return PathKind::Regular;
        case S_IFLNK:
            return PathKind::SymbolicLink;
        case S_IFIFO:
            return PathKind::Fifo;
        case S_IFCHR:
        case S_IFBLK:
            return PathKind::Device;
        case S_IFDIR:
            return PathKind::Directory;
        default:
            return PathKind::Other;
    }
}

// 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
PathFacts FactsOf(const struct stat& st) {
    return {KindOf(st.st_mode), static_cast<std::uint64_t>(st.st_nlink),
            static_cast<std::uint32_t>(st.st_mode & 07777)};
}

int OpenFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The entry itself is described, a symbolic link included. A missing name gives Missing and any
// other failure gives Unknown, both with zero counts.
PathFacts InspectAt(int folder, const std::string& name, struct stat* out) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {errno == ENOENT ? PathKind::Missing : PathKind::Unknown, 0, 0};
    if (out)
        *out = st;
    return FactsOf(st);
}

// Loops over short writes. A write of zero bytes fails instead of looping forever, and a zero size
// succeeds at once.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::size_t kRandomLength = 6;
constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// A name beside the target that nobody else uses, for the new file.
std::string TemporaryName(const std::string& name) {
    // When getrandom cannot fill all six bytes without blocking, a seed of process id and time is
    // spread over them, shifted five bits further per byte. Each byte picks one of the 36
    // characters by remainder: byte 40 gives 40 % 36 = 4, which is 'e'. So "state" becomes
    // "state." plus six such characters.
    unsigned char random[kRandomLength] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        const auto seed =
            static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
        for (unsigned i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string result = name + ".";
    for (unsigned char byte : random)
        result += kDigits[byte % (sizeof kDigits - 1)];
    return result;
}

}  // namespace

PathFacts InspectPath(const std::string& path) {
    const SplitPath split = Split(path);
    Fd folder(OpenFolder(split.folder));
    if (!folder.valid())
        return {errno == ENOENT ? PathKind::Missing : PathKind::Unknown, 0, 0};
    return InspectAt(folder.get(), split.name, nullptr);
}

// A non-regular entry comes back with its facts only, with no bytes and no error.
StateFileRead ReadStateFile(const std::string& path, std::size_t maxBytes) {
    StateFileRead result;
    const SplitPath split = Split(path);
    Fd folder(OpenFolder(split.folder));
    if (!folder.valid()) {
        result.facts.kind = errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
        return result;
    }
    struct stat seen {};
    result.facts = InspectAt(folder.get(), split.name, &seen);
    if (result.facts.kind != PathKind::Regular)
        return result;

    // Not following a link, not waiting for a FIFO's writer, never taking a
    // terminal: whatever replaced the file since the look above is refused.
    Fd file(::openat(folder.get(), split.name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // With O_NOFOLLOW, ELOOP means the name has become a link since the look.
    if (!file.valid()) {
        if (errno == ELOOP)
            result.facts.kind = PathKind::SymbolicLink;
        result.error = std::strerror(errno);
        return result;
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0)
        return result;
    result.facts = FactsOf(opened);
    // A regular file with a different device or inode from the one first seen is reported as
    // Unknown.
    if (result.facts.kind != PathKind::Regular || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino) {
        if (result.facts.kind == PathKind::Regular)
            result.facts.kind = PathKind::Unknown;
        return result;
    }

    // At most maxBytes are read. A longer file yields its first maxBytes bytes, and a maxBytes of
    // zero gives an empty result.
    std::vector<std::uint8_t> bytes(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = std::strerror(errno);
            return result;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    result.bytes = std::move(bytes);
    return result;
}

bool ReplaceStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      const PathFacts& previous, std::string* error) {
    const auto failed = [error](int code) {
        if (error)
            *error = std::strerror(code);
        return false;
    };
    const SplitPath split = Split(path);
    Fd folder(OpenFolder(split.folder));
    if (!folder.valid())
        return failed(errno);

    std::string temporary;
    int fd = -1;
    // Up to eight names are tried while each one already exists; any other open failure stops at
    // once. With O_EXCL and O_NOFOLLOW, an existing entry is never reused.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = TemporaryName(split.name);
        fd = ::openat(folder.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    Fd file(fd);

    bool ok = true;
    // The new file takes the old one's permissions (without set-id bits);
    // a first file gets the usual ones under the process's mask.
    if (previous.kind == PathKind::Regular)
        ok = ::fchmod(file.get(), previous.permissions & 0777) == 0;
    ok = ok && WriteAll(file.get(), bytes.data(), bytes.size());
    // Syncing before the rename puts the contents on disk before the name points at them.
    ok = ok && ::fsync(file.get()) == 0;
    // rename replaces the entry itself: a link that appeared meanwhile is
    // replaced, never written through.
    ok = ok && ::renameat(folder.get(), temporary.c_str(), folder.get(), split.name.c_str()) == 0;
    if (!ok) {
        // errno is saved before unlinkat can change it.
        const int code = errno;
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return failed(code);
    }
    return true;
}

// Returns how many files were removed, or 0 when the folder cannot be read.
int RemoveStaleStateFiles(const std::string& path) {
    const SplitPath split = Split(path);
    const int folderFd = OpenFolder(split.folder);
    if (folderFd < 0)
        return 0;
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        ::close(folderFd);
        return 0;
    }
    const std::string prefix = split.name + ".";
    const std::string_view digits(kDigits, sizeof kDigits - 1);
    const ::time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Only names of the temporary form are considered. For "state" that is "state." followed
        // by exactly six characters from kDigits, 12 in all.
        if (name.size() != prefix.size() + kRandomLength || !name.starts_with(prefix) ||
            name.substr(prefix.size()).find_first_not_of(digits) != std::string_view::npos)
            continue;
        struct stat facts {};
        // Only regular files of the effective user, unmodified for at least 60 seconds, are
        // removed, so a temporary written within the last minute is left alone.
        if (::fstatat(::dirfd(dir), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid() || now - facts.st_mtime < 60)
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);  // closes folderFd too
    return removed;
}

}  // namespace kestrin::platform
