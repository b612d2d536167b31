#include <gtest/gtest.h>

#include "details/DetailsSort.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

ProcessRecord Make(std::uint32_t pid, const char* name, const char* user, double privateKB) {
    ProcessRecord r;
    r.pid = pid;
    r.name = name;
    r.userName = user;
    r.privateWorkingSetKB = privateKB;
    return r;
}

TEST(DetailsSort, KeysFallBackToThePidAndOtherColumnsAreEqual) {
    const ProcessRecord a = Make(10, "bash", "alice", 100.2);
    const ProcessRecord b = Make(20, "bash", "bob", 100.9);
    const ProcessRecord c = Make(5, "zsh", "alice", 2000.0);
    const ProcessRecord big = Make(7, "x", "y", 4e9);
    struct Case {
        const ProcessRecord& left;
        const ProcessRecord& right;
        int column;
        int sign;
    } cases[] = {
        {a, c, 0, -1},  {c, a, 0, 1},    {a, b, 0, -1}, {b, a, 0, 1},  // same name: by PID
        {a, b, 2, -1},  {c, a, 2, -1},   {a, a, 2, 0},                 //
        {a, b, 4, -1},  {c, a, 4, -1},                                 // same user: by PID
        {a, b, 11, -1}, {b, a, 11, 1},                                 // under 1 KB apart: by PID
        {a, c, 11, -1}, {big, a, 11, 1},                               // no 32-bit wrap
        {a, c, 6, 0},   {c, a, 6, 0},    {a, b, 31, 0},
    };
    for (const Case& t : cases) {
        const int result = CompareDetailsRows(t.left, t.right, t.column);
        EXPECT_EQ((result > 0) - (result < 0), t.sign)
            << t.left.pid << " vs " << t.right.pid << " column " << t.column;
    }
}

}  // namespace
}  // namespace kestrin
