#include "TestUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kestrin::test {
namespace {

bool WriteLine(const std::string& path, const std::string& line) {
    std::ofstream file(path);
    file << line << '\n';
    file.flush();
    return static_cast<bool>(file);
}

}  // namespace

std::optional<Hierarchy> FindHierarchy(bool unified) {
    const auto has = [](const std::string& dir) {
        return ::access((dir + "/cgroup.procs").c_str(), F_OK) == 0;
    };
    if (!unified)
        return has("/sys/fs/cgroup/systemd") ? std::optional(Hierarchy{"/sys/fs/cgroup/systemd"})
                                             : std::nullopt;
    for (const char* root : {"/sys/fs/cgroup/unified", "/sys/fs/cgroup"}) {
        if (has(root) && ::access((std::string(root) + "/cgroup.controllers").c_str(), F_OK) == 0)
            return Hierarchy{root, true};
    }
    return std::nullopt;
}

void RemoveStaleSlices(const Hierarchy& hierarchy) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(hierarchy.root, ec)) {
        const std::string name = entry.path().filename().string();
        const auto pid = name.starts_with("kestrin-test-") && name.ends_with(".slice")
                             ? name.substr(13, name.size() - 13 - 6)
                             : std::string();
        if (pid.empty() || ::access(("/proc/" + pid).c_str(), F_OK) == 0)
            continue;
        for (const fs::directory_entry& unit : fs::directory_iterator(entry.path(), ec)) {
            if (unit.is_directory(ec))
                ::rmdir(unit.path().c_str());
        }
        ::rmdir(entry.path().c_str());
    }
}

TestUnit::TestUnit(const Hierarchy& hierarchy, const std::string& unit)
    : m_hierarchy(hierarchy),
      m_slice(hierarchy.root + "/kestrin-test-" + std::to_string(::getpid()) + ".slice"),
      m_dir(m_slice + "/" + unit) {
    if (::mkdir(m_slice.c_str(), 0755) != 0 && errno != EEXIST)
        m_error = std::strerror(errno);
    if (m_error.empty() && ::mkdir(m_dir.c_str(), 0755) != 0)
        m_error = std::strerror(errno);
}

TestUnit::~TestUnit() {
    for (const auto& [pid, home] : m_moved)
        WriteLine(m_hierarchy.root + home + "/cgroup.procs", std::to_string(pid));
    ::rmdir(m_dir.c_str());
    ::rmdir(m_slice.c_str());  // once the last unit in it is gone
}

bool TestUnit::Move(std::uint32_t pid) {
    const std::string home = GroupOf(pid);
    if (home.empty() || !WriteLine(m_dir + "/cgroup.procs", std::to_string(pid)))
        return false;
    m_moved.emplace_back(pid, home);
    return true;
}

std::string TestUnit::GroupOf(std::uint32_t pid) const {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cgroup");
    for (std::string line; std::getline(file, line);) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool match = m_hierarchy.unified
                               ? line.starts_with("0::")
                               : controllers.find("name=systemd") != std::string::npos;
        if (match)
            return line.substr(second + 1);
    }
    return {};
}

}  // namespace kestrin::test
