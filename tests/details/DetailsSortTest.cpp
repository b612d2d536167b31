#include <gtest/gtest.h>

#include <QLocale>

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

// The C locale orders by code, every capital before "a"; names must not.
TEST(DetailsSort, NamesAndUsersCompareWithoutCaseThenByTheLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    struct Case {
        const char* left;
        const char* right;
        int sign;
    } cases[] = {
        {"aaamarker", "System Idle Process", -1},
        {"System Idle Process", "aaamarker", 1},
        {"Xorg", "xterm", -1},
        {"xterm", "Xwayland", -1},
        {"bash", "BASH2", -1},
        {"Bash", "bash", -1},  // same but for case: the locale decides, consistently
        {"bash", "Bash", 1},
        {"", "a", -1},
    };
    for (const Case& t : cases) {
        for (const int column : {0, 4}) {
            const ProcessRecord a = Make(10, t.left, t.left, 0);
            const ProcessRecord b = Make(20, t.right, t.right, 0);
            const int result = CompareDetailsRows(a, b, column);
            EXPECT_EQ((result > 0) - (result < 0), t.sign)
                << t.left << " vs " << t.right << " column " << column;
        }
    }
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace kestrin
