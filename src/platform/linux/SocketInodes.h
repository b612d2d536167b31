#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::platform::proc {

// Inodes of the sockets among the open files of a process (<root>/<pid>/fd), into
// `inodes`, reusing its storage. False when the directory cannot be read.
bool ReadSocketInodes(const std::string& root, std::uint32_t pid,
                      std::vector<std::uint64_t>& inodes);

// Whether the open files of a process can be read, without reading them.
bool OpenFilesReadable(const std::string& root, std::uint32_t pid);

}  // namespace kestrin::platform::proc
