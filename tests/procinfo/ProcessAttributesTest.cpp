#include "procinfo/ProcessAttributes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace kestrin {
namespace {

// A PID that was ours a moment ago and is free now.
std::uint32_t GonePid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<std::uint32_t>(child);
}

// A start-up scan's worth of PIDs, read by two threads, keeps the order asked
// for, and a process that is gone by then gives an entry without a name.
TEST(ProcessAttributesTest, EntriesOfALongListKeepTheirOrderAndGoneProcessesHaveNoName) {
    const auto own = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t gone = GonePid();
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    std::vector<std::uint32_t> pids(600, own);
    pids[0] = gone;
    pids[450] = gone;  // in the second thread's share
    pids[599] = 1;

    const std::vector<ProcessEntry> entries = ReadProcessEntries(pids, std::nullopt);

    ASSERT_EQ(entries.size(), pids.size());
    for (std::size_t i = 0; i < pids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].pid, pids[i]);
        if (pids[i] == gone) {
            EXPECT_TRUE(entries[i].name.isEmpty());
            EXPECT_FALSE(entries[i].handle);
        } else if (pids[i] == own) {
            EXPECT_EQ(entries[i].name, ownName);
            EXPECT_TRUE(entries[i].handle);
        }
    }
    EXPECT_FALSE(entries[599].name.isEmpty());  // PID 1 is there, whoever runs it
}

}  // namespace
}  // namespace kestrin
