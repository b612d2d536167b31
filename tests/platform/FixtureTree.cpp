#include "FixtureTree.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace kestrin::platform::test {

namespace fs = std::filesystem;

FixtureTree::FixtureTree() {
    std::string pattern = (fs::temp_directory_path() / "kestrin-fixture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_root = pattern;
}

FixtureTree::~FixtureTree() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

void FixtureTree::Write(const std::string& path, const std::string& contents) const {
    const fs::path file = m_root / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

void FixtureTree::MakeDir(const std::string& path) const {
    fs::create_directories(m_root / path);
}

void FixtureTree::Symlink(const std::string& target, const std::string& link) const {
    const fs::path linkPath = m_root / link;
    fs::create_directories(linkPath.parent_path());
    fs::create_directory_symlink(target, linkPath);
}

void FixtureTree::Remove(const std::string& path) const {
    fs::remove_all(m_root / path);
}

SysPaths FixtureTree::Paths() const {
    // Every root points inside, so a reader can never reach the real machine by mistake.
    const auto at = [this](const char* name) { return (m_root / name).string(); };
    return SysPaths{at("proc"), at("sys"),     at("run"),    at("etc"),
                    at("dpkg"), at("xdgData"), at("usrLib"), at("lib")};
}

}  // namespace kestrin::platform::test
