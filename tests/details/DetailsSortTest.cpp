/*
 * Tests the ordering and kind of each Details column. CompareDetailsRows is called with record
 * pairs built by Make and a column index, and only the sign of its result is checked. Ties fall
 * back to the PID. The tests also cover IsDetailsTextColumn, IsDetailsLoadColumn and the way
 * DetailsSorter's clicks set the direction. Tests that depend on text order set the default locale
 * to C and restore the previous one at their end.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "details/DetailsSort.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

// Only pid, name, user and private working set are set; every other field keeps ProcessRecord's
// default.
ProcessRecord Make(std::uint32_t pid, const char* name, const char* user, double privateKB) {
    ProcessRecord r;
    r.pid = pid;
    r.name = name;
    r.userName = user;
    r.privateWorkingSetKB = privateKB;
    return r;
}

TEST(DetailsSort, KeysFallBackToThePid) {
    const ProcessRecord a = Make(10, "bash", "alice", 100.2);
    const ProcessRecord b = Make(20, "bash", "bob", 100.9);
    const ProcessRecord c = Make(5, "zsh", "alice", 2000.0);
    const ProcessRecord big = Make(7, "x", "y", 4e9);
    // References bind to the records above, which outlive the loop; a and b share a name, so
    // column 0 falls to PID, 10 before 20.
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
        {a, b, 6, -1},  {b, a, 6, 1},    {a, a, 6, 0},                 // equal CPU: by PID
    };
    // The pair 100.2 vs 100.9 KB on column 11 differs by under 1 KB, so the PID decides. With big
    // at 4e9 KB, the result must stay positive rather than wrap as a 32-bit difference would.
    for (const Case& t : cases) {
        const int result = CompareDetailsRows(t.left, t.right, t.column);
        // (result > 0) - (result < 0) maps any int to -1, 0 or 1, so only the sign is compared.
        EXPECT_EQ((result > 0) - (result < 0), t.sign)
            << t.left.pid << " vs " << t.right.pid << " column " << t.column;
    }
}

// The C locale orders by code, every capital before "a"; names must not.
TEST(DetailsSort, NamesAndUsersCompareWithoutCaseThenByTheLocale) {
    // Kept to restore at the end; the checks use EXPECT, which does not return early, so the
    // restore always runs.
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
        // Make gets the same text for name and user, so each pair is checked on both column 0 and
        // column 4.
        for (const int column : {0, 4}) {
            const ProcessRecord a = Make(10, t.left, t.left, 0);
            const ProcessRecord b = Make(20, t.right, t.right, 0);
            const int result = CompareDetailsRows(a, b, column);
            // "Bash" vs "bash" equal without case, so the locale decides; the reversed case
            // demands the opposite sign, keeping the order consistent.
            EXPECT_EQ((result > 0) - (result < 0), t.sign)
                << t.left << " vs " << t.right << " column " << column;
        }
    }
    QLocale::setDefault(before);
}

// Every figure column orders by its number, not by its text ("9" before "10"), and
// the first click on a load figure puts the heaviest first.
TEST(DetailsSort, FiguresCompareAsNumbersAndLoadsStartHeaviestFirst) {
    struct Case {
        int column;
        void (*set)(ProcessRecord&, double);
        bool load;
    } cases[] = {
        {2, [](ProcessRecord& r, double v) { r.pid = static_cast<std::uint32_t>(v); }, false},
        {5, [](ProcessRecord& r, double v) { r.sessionId = static_cast<std::uint32_t>(v); }, false},
        {6, [](ProcessRecord& r, double v) { r.cpuPercent = v; }, true},
        {7, [](ProcessRecord& r, double v) { r.cpuTime = v; }, true},
        {8, [](ProcessRecord& r, double v) { r.workingSet = v; }, true},
        {9, [](ProcessRecord& r, double v) { r.peakWorkingSet = v; }, true},
        {10, [](ProcessRecord& r, double v) { r.workingSetDelta = v - 50; }, true},
        {11, [](ProcessRecord& r, double v) { r.privateWorkingSetKB = v; }, true},
        {12, [](ProcessRecord& r, double v) { r.commitSize = v; }, true},
        {13, [](ProcessRecord& r, double v) { r.pagedPool = v; }, true},
        {14, [](ProcessRecord& r, double v) { r.nonPagedPool = v; }, true},
        {15, [](ProcessRecord& r, double v) { r.pageFaults = v; }, true},
        {16, [](ProcessRecord& r, double v) { r.pageFaultDelta = v; }, true},
        {17, [](ProcessRecord& r, double v) { r.basePriority = static_cast<std::uint8_t>(v); },
         false},
        {18, [](ProcessRecord& r, double v) { r.handles = static_cast<std::uint32_t>(v); }, true},
        {19, [](ProcessRecord& r, double v) { r.threads = static_cast<std::uint32_t>(v); }, true},
        {20, [](ProcessRecord& r, double v) { r.userObjects = static_cast<std::uint32_t>(v); },
         true},
        {21, [](ProcessRecord& r, double v) { r.gdiObjects = static_cast<std::uint32_t>(v); },
         true},
        {22, [](ProcessRecord& r, double v) { r.io[0] = static_cast<std::uint64_t>(v); }, true},
        {25, [](ProcessRecord& r, double v) { r.io[3] = static_cast<std::uint64_t>(v); }, true},
        {27, [](ProcessRecord& r, double v) { r.io[5] = static_cast<std::uint64_t>(v); }, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.column);
        // The larger PID holds the smaller figure, so the PID cannot decide.
        ProcessRecord nine = Make(20, "a", "u", 0);
        ProcessRecord ten = Make(10, "a", "u", 0);
        // Column 10's setter subtracts 50, so the deltas become -41 and -40, which checks the
        // order across negative values.
        t.set(nine, 9);
        t.set(ten, 10);
        EXPECT_LT(CompareDetailsRows(nine, ten, t.column), 0);
        EXPECT_GT(CompareDetailsRows(ten, nine, t.column), 0);
        EXPECT_FALSE(IsDetailsTextColumn(t.column));
        EXPECT_EQ(IsDetailsLoadColumn(t.column), t.load);
        // A fresh sorter starts descending on the first click only for load columns; the second
        // click reverses it.
        DetailsSorter sorter;
        sorter.Click(t.column);
        EXPECT_EQ(sorter.Descending(), t.load);
        sorter.Click(t.column);
        EXPECT_EQ(sorter.Descending(), !t.load) << "a second click reverses";
    }
    // These columns are all text and never load columns.
    for (const int column : {0, 1, 3, 4, 28, 29, 30, 31, 32}) {
        EXPECT_TRUE(IsDetailsTextColumn(column)) << column;
        EXPECT_FALSE(IsDetailsLoadColumn(column)) << column;
    }
}

// Texts only a cell holds (status, image type, DEP) sort by the cells given.
TEST(DetailsSort, CellTextsSortWithoutCaseThenByPid) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const ProcessRecord a = Make(10, "x", "u", 0);
    const ProcessRecord b = Make(20, "x", "u", 0);
    const QString running = "Running";
    const QString suspended = "suspended";
    const QString bit32 = "32 bit";
    const QString bit64 = "64 bit";
    struct Case {
        int column;
        const QString& left;
        const QString& right;
        int sign;
    } cases[] = {
        {3, running, suspended, -1}, {3, suspended, running, 1}, {3, running, running, -1},
        {1, bit64, bit32, 1},        {32, bit32, bit64, -1},
    };
    for (const Case& t : cases) {
        // Passing cell texts makes them the compared values; equal texts, "Running" vs "Running",
        // fall to the PID, 10 before 20, giving -1.
        const int result = CompareDetailsRows(a, b, t.column, &t.left, &t.right);
        EXPECT_EQ((result > 0) - (result < 0), t.sign)
            << t.column << " " << t.left.toStdString() << " vs " << t.right.toStdString();
    }
    // Restores the locale saved at the start so later tests see the original default.
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace kestrin
