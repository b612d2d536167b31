#include "FakeProcess.h"

#include <sstream>

namespace kestrin::platform::test {

std::string FakeProcess::StatLine() const {
    std::ostringstream line;
    line << pid << " (" << comm << ") " << state << ' ' << ppid << " 0 0 0 -1 " << flags << ' '
         << minorFaults << " 0 " << majorFaults << " 0 " << userTicks << ' ' << systemTicks
         << " 0 0 20 " << nice << ' ' << threads << " 0 " << startTicks;
    // Fields 23 to 40 (26 and 27 the code range), then the policy and the rest.
    for (int field = 23; field <= 40; ++field) {
        line << ' ' << (field == 26 ? startCode : field == 27 ? endCode : 0);
    }
    if (policy >= 0) {
        line << ' ' << policy;
        for (int field = 42; field <= 52; ++field) {
            line << ' ' << (field == 48 ? argStart : 0);
        }
    }
    line << '\n';
    return line.str();
}

void FakeProcess::WriteStat(const FixtureTree& tree) const {
    tree.Write("proc/" + std::to_string(pid) + "/stat", StatLine());
}

}  // namespace kestrin::platform::test
