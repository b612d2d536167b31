#pragma once

// Application units made for a test directly in the control-group file system, as
// a desktop's launcher would have the service manager make them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::test {

// A control-group hierarchy of this machine: the named systemd one of a hybrid or
// legacy layout, or the unified one.
struct Hierarchy {
    std::string root;  // the mount point
    bool unified = false;
};

// The hierarchy of that kind; empty where this machine has none.
std::optional<Hierarchy> FindHierarchy(bool unified);

// Removes the slices a run that crashed left behind: their processes have ended, and an
// empty group can go.
void RemoveStaleSlices(const Hierarchy& hierarchy);

// An application unit made as root under a slice of the test's own, for processes moved
// into it. They go back to the groups they came from, and the groups are removed, at
// the end.
class TestUnit {
public:
    TestUnit(const Hierarchy& hierarchy, const std::string& unit);
    ~TestUnit();
    TestUnit(const TestUnit&) = delete;
    TestUnit& operator=(const TestUnit&) = delete;

    // Why the unit could not be made; empty when it was.
    const std::string& Error() const { return m_error; }

    bool Move(std::uint32_t pid);

private:
    // The process's group in this hierarchy, from its cgroup file.
    std::string GroupOf(std::uint32_t pid) const;

    Hierarchy m_hierarchy;
    std::string m_slice;
    std::string m_dir;
    std::string m_error;
    std::vector<std::pair<std::uint32_t, std::string>> m_moved;
};

}  // namespace kestrin::test
