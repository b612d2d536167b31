#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Which installed package a file came from, and who made it: the publisher of a
// program. Reading the package database touches every file
// list, so build it once off the UI thread; afterwards it does not change and any
// number of threads may look up at the same time.
class PackageOwners {
public:
    explicit PackageOwners(const SysPaths& paths = {});

    // Name of the package that installed the file ("coreutils"); "" for none. A path
    // is found under both spellings of the merged /usr (/bin/ls and /usr/bin/ls).
    const std::string& PackageOf(const std::string& path) const;
    // Who made that package's programs: the developer its AppStream data names, else
    // its home page's host ("gnu.org"), else "package (Distribution)"; "" for no package.
    const std::string& Publisher(const std::string& path) const;

private:
    // 40 bits of the path's hash above 24 bits of the package index: 8 bytes a
    // file, for the 100,000s of files a desktop has installed. A false match of
    // a file no package installed is about 1 in 10^7.
    using Owner = std::uint64_t;
    static constexpr int kPackageBits = 24;

    using PackageIndexes = std::unordered_map<std::string, std::uint32_t>;

    // Also notes each package's AppStream file (by package index) in `metainfo`.
    void ReadFileLists(const SysPaths& paths, PackageIndexes& indexes,
                       std::vector<std::string>& metainfo);
    void ReadPublishers(const SysPaths& paths, const PackageIndexes& indexes,
                        const std::vector<std::string>& metainfo);
    const Owner* Find(const std::string& path) const;
    static std::size_t PackageIndex(Owner owner) {
        return owner & ((Owner{1} << kPackageBits) - 1);
    }

    std::vector<Owner> m_owners;  // sorted
    std::vector<std::string> m_packages;
    std::vector<std::string> m_publishers;  // by package index
};

}  // namespace kestrin::platform
