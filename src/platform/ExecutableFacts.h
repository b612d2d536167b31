#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// The installed package a file came from.
struct PackageVersion {
    std::string package;  // "coreutils"
    std::string version;  // "9.1-1"; "" when the database does not say
};

// The package that installed the file, found under both spellings of the merged /usr;
// empty when no package owns it. Reads the package database's file lists: keep it off
// the user-interface thread.
std::optional<PackageVersion> PackageOfFile(const std::string& path, const SysPaths& paths = {});

// When the system started, in seconds since the epoch; empty when unknown. With a
// process handle's start time it gives the wall-clock time the process started.
std::optional<std::int64_t> BootTimeSeconds(const SysPaths& paths = {});

}  // namespace kestrin::platform
