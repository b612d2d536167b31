// Figures and states of the Details rows against what the kernel says of real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LiveDetailsViewTest.h"
#include "SharingProcess.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "details/DetailsColumn.h"
#include "platform/ProcessSample.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

using namespace details_column;
using test::SharingProcess;

class DetailsFiguresTest : public test::LiveDetailsViewTest {
protected:
    DetailsFiguresTest() : LiveDetailsViewTest(true) {}

    // One refresh tick with the process's row on screen; the text of one of its cells.
    QString TickAndRead(std::uint32_t pid, int column) {
        int row = Table().FindRowByPid(pid);
        if (row < 0)
            return {};
        m_view.List()->scrollTo(Table().index(row, 0));
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(&m_view, &tick);
        row = Table().FindRowByPid(pid);
        return row < 0 ? QString() : Table().Cell(row, column);
    }
    static double Kilobytes(const QString& cell) {
        QString digits = cell;
        digits.remove(QStringLiteral(" KB")).remove(QLatin1Char(','));
        return digits.toDouble();
    }
    static double ExactKilobytes(std::uint32_t pid) {
        const auto sample =
            platform::ReadProcessSample(pid, platform::kSamplePrivateWorkingSet, {});
        return sample.privateWorkingSetBytes
                   ? static_cast<double>(*sample.privateWorkingSetBytes >> 10)
                   : -1;
    }
};

// The figure once read is not kept for ever: pages a process stops sharing are its own
// within a few ticks, though its working set and every other counter stay still.
TEST_F(DetailsFiguresTest, PrivateWorkingSetFollowsPagesThatBecomePrivate) {
    SharingProcess process;
    ASSERT_TRUE(process.Started());
    ASSERT_TRUE(WaitForRow(process.Pid()));
    const double sharedKB = Kilobytes(TickAndRead(process.Pid(), kPrivateWorkingSet));
    EXPECT_LT(sharedKB, 16 * 1024) << "the pages are shared with the child";
    EXPECT_NEAR(sharedKB, ExactKilobytes(process.Pid()), 1024) << "the first tick is exact";

    const auto before = platform::ReadProcessSample(process.Pid(), platform::kSampleMemory, {});
    process.EndChild();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ExactKilobytes(process.Pid()) > 40 * 1024; }, 5000));
    const auto after = platform::ReadProcessSample(process.Pid(), platform::kSampleMemory, {});
    ASSERT_TRUE(before.memory && after.memory);
    ASSERT_EQ(before.memory->workingSet, after.memory->workingSet) << "nothing moved";

    double shown = 0;
    for (int tick = 0; tick < kPrivateRereadSamples; ++tick)
        shown = Kilobytes(TickAndRead(process.Pid(), kPrivateWorkingSet));
    EXPECT_NEAR(shown, ExactKilobytes(process.Pid()), 1024);
}

// The memory columns of a process, every one shown: each figure carries its unit.
class DetailsMemoryColumnsTest : public test::LiveDetailsViewTest {
protected:
    static constexpr int kColumns[] = {kWorkingSet, kPeakWorkingSet, kNonPagedPool, kCommitSize};
    DetailsMemoryColumnsTest()
        : LiveDetailsViewTest(true, [](SettingsRecord& settings) {
              for (const int column : kColumns) {
                  settings.detailsColumns[column].visible = 1;
                  settings.detailsColumns[column].width = 80;
              }
          }) {}
};

TEST_F(DetailsMemoryColumnsTest, EveryMemoryFigureHasItsUnit) {
    m_view.resize(4000, 600);  // every column in sight
    const auto pid = static_cast<std::uint32_t>(Spawn("sleep", {"60"})->processId());
    ASSERT_TRUE(WaitForRow(pid));
    int row = -1;
    // Ticks until the row on screen has its figures.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            row = Table().FindRowByPid(pid);
            m_view.List()->scrollTo(Table().index(row, 0));
            QTimerEvent tick(0);
            QCoreApplication::sendEvent(&m_view, &tick);
            row = Table().FindRowByPid(pid);
            return row >= 0 && !Table().Cell(row, kCommitSize).isEmpty();
        },
        5000));
    const QRegularExpression kilobytes(QStringLiteral("^[0-9][0-9,]* KB$"));
    for (const int column : kColumns) {
        const QString cell = Table().Cell(row, column);
        EXPECT_TRUE(kilobytes.match(cell).hasMatch()) << column << " " << cell.toStdString();
    }
    // Commit size is the process's private memory, in whole KB.
    const auto sample = platform::ReadProcessSample(pid, platform::kSampleMemory, {});
    ASSERT_TRUE(sample.memory);
    QString digits = Table().Cell(row, kCommitSize);
    digits.remove(QStringLiteral(" KB")).remove(QLatin1Char(','));
    EXPECT_NEAR(digits.toDouble(), sample.memory->privateUsage / 1024.0, 64 * 1024);
}

// A child that waits to be ended, stopped and resumed by the test.
class WaitingChild {
public:
    WaitingChild() {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (;;)
                ::pause();
        }
    }
    ~WaitingChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, __WALL);
        }
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_pid); }
    pid_t m_pid = -1;
};

struct HoldCase {
    std::string how;
    std::function<bool(pid_t)> hold;
    std::function<bool(pid_t)> release;
};

// Waits until the kernel shows the process in a state of `states`.
bool WaitForState(pid_t pid, const char* states) {
    return QTest::qWaitFor(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const int close = line.lastIndexOf(')');
            return close > 0 && close + 2 < line.size() &&
                   std::strchr(states, line[close + 2]) != nullptr;
        },
        5000);
}

// A process stopped by a signal or held by a debugger reads "Suspended", and "Running"
// again once it goes on.
TEST_F(DetailsFiguresTest, AStoppedOrTracedProcessIsSuspended) {
    const std::vector<HoldCase> cases = {
        {"stopped by SIGSTOP", [](pid_t pid) { return ::kill(pid, SIGSTOP) == 0; },
         [](pid_t pid) { return ::kill(pid, SIGCONT) == 0; }},
        {"held by a tracer",
         [](pid_t pid) {
             if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0 ||
                 ::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0)
                 return false;
             int status = 0;
             return ::waitpid(pid, &status, __WALL) == pid && WIFSTOPPED(status);
         },
         [](pid_t pid) { return ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0; }},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.how);
        WaitingChild child;
        ASSERT_GT(child.m_pid, 0);
        ASSERT_TRUE(WaitForRow(child.Pid()));
        EXPECT_EQ(TickAndRead(child.Pid(), kStatus), "Running");
        ASSERT_TRUE(c.hold(child.m_pid));
        ASSERT_TRUE(WaitForState(child.m_pid, "Tt"));
        EXPECT_EQ(TickAndRead(child.Pid(), kStatus), "Suspended");
        ASSERT_TRUE(c.release(child.m_pid));
        ASSERT_TRUE(WaitForState(child.m_pid, "S"));
        EXPECT_EQ(TickAndRead(child.Pid(), kStatus), "Running");
    }
}

}  // namespace
}  // namespace kestrin
