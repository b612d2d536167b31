#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::platform {

// What sits at a path, seen without following a symbolic link.
enum class PathKind { Missing, Regular, SymbolicLink, Fifo, Device, Directory, Other, Unknown };

struct PathFacts {
    PathKind kind = PathKind::Missing;
    std::uint64_t links = 0;        // names of a regular file
    std::uint32_t permissions = 0;  // the file's rwx bits for owner, group and others
};

// The facts of the entry at path itself, a link not followed. Unknown when
// the folder cannot be searched.
PathFacts InspectPath(const std::string& path);

// The first maxBytes of the regular file at path. A link, a FIFO, a device or
// anything else that is not a regular file is not opened through (a FIFO
// never blocks the caller): the result is empty and facts tell what was there.
struct StateFileRead {
    PathFacts facts;
    std::optional<std::vector<std::uint8_t>> bytes;  // empty when not read
    std::string error;  // why a regular file could not be read ("Permission denied")
};
StateFileRead ReadStateFile(const std::string& path, std::size_t maxBytes);

// Replaces the entry at path with a regular file holding bytes: written to a
// new file beside it, then renamed over the entry, so a failure leaves the
// old file and nothing is ever written through a link. The new file takes
// previous's permissions when previous was a regular file. False on failure,
// with *error (when given) saying why ("Not a directory").
bool ReplaceStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      const PathFacts& previous, std::string* error = nullptr);

// Removes the new files a replace left beside path when the program was killed
// between writing and renaming: regular files of its naming pattern, not
// changed for a minute (a running replace takes milliseconds). Returns how many.
int RemoveStaleStateFiles(const std::string& path);

}  // namespace kestrin::platform
