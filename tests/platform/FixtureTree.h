#pragma once

#include <filesystem>
#include <string>

#include "platform/SysPaths.h"

namespace kestrin::platform::test {

// A throw-away directory holding fake /proc and /sys trees; removed on destruction.
class FixtureTree {
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    // Paths are relative to the root, e.g. "sys/block/vda/size"; parents are created.
    void Write(const std::string& path, const std::string& contents) const;
    void MakeDir(const std::string& path) const;
    void Symlink(const std::string& target, const std::string& link) const;
    void Remove(const std::string& path) const;

    // All roots point into the tree: proc, sys, run, etc, dpkg, xdgData, usrLib, lib.
    SysPaths Paths() const;

private:
    std::filesystem::path m_root;
};

}  // namespace kestrin::platform::test
