#include "FakeProcess.h"

#include <sstream>

namespace kestrin::platform::test {

std::string FakeProcess::StatLine() const {
    std::ostringstream line;
    line << pid << " (" << comm << ") " << state << ' ' << ppid << " 0 0 0 -1 " << flags << ' '
         << minorFaults << " 0 " << majorFaults << " 0 " << userTicks << ' ' << systemTicks
         << " 0 0 20 " << nice << ' ' << threads << " 0 " << startTicks;
    // Fields 23 to 40, then the policy and a few more.
    for (int field = 23; field <= 40; ++field) {
        line << " 0";
    }
    if (policy >= 0) {
        line << ' ' << policy << " 0 0 0";
    }
    line << '\n';
    return line.str();
}

void FakeProcess::WriteStat(const FixtureTree& tree) const {
    tree.Write("proc/" + std::to_string(pid) + "/stat", StatLine());
}

}  // namespace kestrin::platform::test
