/*
 * Tests the details view's process table against the live machine. Rows appear for new child
 * processes, leave when they end, keep the system process count equal to the row count, and take a
 * program's new attributes after an exec. The tests also cover header sorting, the End Process
 * command behind its confirmation box, what happens to the selection when a selected row goes,
 * partial repaints, the column chooser, and the Go to Services command. A tick is forced by
 * posting or sending a QTimerEvent(0) to the view rather than waiting on its own timer. The
 * fixture's Spawn, RowOf, Listed and Table() helpers find the children among the rows.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "DetailsViewFixture.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CSelColumnsDlg.h"
#include "details/CVelListCtrl.h"
#include "mainwnd/CMyTabCtrl.h"
#include "platform/ProcessQueries.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

// Checks three things: no pid appears twice, our own process and the idle entry are listed, and
// m_nProcessCount equals the row count.
TEST_F(CDetailsViewTest, ScanListsEveryProcessOnceWithItsAttributes) {
    const auto pids = platform::EnumProcesses();
    ASSERT_TRUE(pids.has_value());
    std::set<std::uint32_t> listed;
    for (int row = 0; row < Table().Count(); ++row) {
        // std::set::insert returns false in .second when the pid was already present, which flags
        // a duplicate row.
        EXPECT_TRUE(listed.insert(Table().Record(row)->pid).second) << "duplicate row";
    }
    for (std::uint32_t pid : *pids) {
        // A process may end between the two enumerations; ours are all alive.
        if (pid == m_app.m_dwOwnPid || pid == platform::kIdlePid) {
            EXPECT_TRUE(listed.count(pid)) << pid;
        }
    }
    EXPECT_EQ(m_app.m_sysInfo.m_nProcessCount, Table().Count());

    // The idle entry has a fixed name, description and PT_WINDOWS type.
    const int idle = Table().FindRowByPid(platform::kIdlePid);
    ASSERT_GE(idle, 0);
    EXPECT_EQ(Table().Cell(idle, 0), "System Idle Process");
    EXPECT_EQ(Table().Record(idle)->description, "Percentage of time the processor is idle");
    EXPECT_EQ(Table().Record(idle)->processType, PT_WINDOWS);

    const int own = Table().FindRowByPid(m_app.m_dwOwnPid);
    ASSERT_GE(own, 0);
    // Our own process is an app, unless it runs under a system account.
    const auto uid = platform::ProcessUid(m_app.m_dwOwnPid);
    ASSERT_TRUE(uid.has_value());
    // The expected type follows the account: PT_WINDOWS for a system account, PT_APP otherwise.
    EXPECT_EQ(Table().Record(own)->processType,
              platform::IsSystemAccount(*uid) ? PT_WINDOWS : PT_APP);
    EXPECT_EQ(Table().Cell(own, kPidColumn), QString::number(m_app.m_dwOwnPid));
    EXPECT_FALSE(Table().Cell(own, kCommandLineColumn).isEmpty());
}

TEST_F(CDetailsViewTest, StartedChildAppearsOnTopFilledAndLeavesWhenItEnds) {
    // "with blank" becomes the shell's $0, and its space makes the command-line cell quote it. The
    // trailing ":" keeps sleep from being the script's last command.
    QProcess* child = Spawn("sh", {"-c", "sleep 30; :", "with blank"});
    const qint64 pid = child->processId();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) >= 0; }, 10000));
    const int row = RowOf(pid);
    // Above every row of the start-up scan, ours among them.
    EXPECT_LT(row, RowOf(m_app.m_dwOwnPid));
    const std::string image = platform::ProcessImagePath(static_cast<std::uint32_t>(pid));
    // The name cell is the image path after its last '/', so "/bin/sh" shows as "sh".
    EXPECT_EQ(Table().Cell(row, 0).toStdString(), image.substr(image.rfind('/') + 1));
    EXPECT_TRUE(
        Table().Cell(row, kCommandLineColumn).endsWith("sh -c \"sleep 30; :\" \"with blank\""))
        << Table().Cell(row, kCommandLineColumn).toStdString();
    EXPECT_EQ(Table().Record(row)->userName,
              QString::fromStdString(platform::ProcessUserName(static_cast<std::uint32_t>(pid))));

    // Once the child is killed its row must go, and the count must match the rows again.
    child->kill();
    child->waitForFinished(3000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 10000));
    EXPECT_EQ(m_app.m_sysInfo.m_nProcessCount, Table().Count());
}

TEST_F(CDetailsViewTest, CountMatchesRowsAfterABurstOfShortLivedChildren) {
    std::vector<qint64> pids;
    for (int i = 0; i < 40; ++i) {
        // Odd i exits at once and even i sleeps 0.3 s, so rows may be added and removed within the
        // same ticks.
        pids.push_back(Spawn("sh", {"-c", i % 2 ? "exit 0" : "sleep 0.3"})->processId());
    }
    for (QProcess* child : m_children)
        child->waitForFinished(3000);
    QTest::qWait(2500);
    // After every child has ended and 2.5 s have passed, there must be no stale rows, no
    // duplicates, and no row for any child.
    EXPECT_EQ(m_app.m_sysInfo.m_nProcessCount, Table().Count());
    std::set<std::uint32_t> listed;
    for (int row = 0; row < Table().Count(); ++row) {
        EXPECT_TRUE(listed.insert(Table().Record(row)->pid).second);
    }
    for (qint64 pid : pids) {
        // processId() is 0 for a child that failed to start, so such a child is skipped.
        if (pid > 0) {
            EXPECT_LT(RowOf(pid), 0) << pid;
        }
    }
}

TEST_F(CDetailsViewTest, RefreshWritesTheCellsOfRowsOnScreen) {
    m_view.show();
    QTest::qWait(50);
    // A zero-id timer event stands in for a refresh tick. Row 0 must then read "Running", and
    // column 6 must hold an integer of at least two characters.
    QCoreApplication::postEvent(&m_view, new QTimerEvent(0));
    QTest::qWait(50);
    EXPECT_EQ(Table().Cell(0, kStatusColumn), "Running");
    const QString cpu = Table().Cell(0, 6);
    EXPECT_GE(cpu.size(), 2);
    bool number = false;
    cpu.toInt(&number);
    EXPECT_TRUE(number) << cpu.toStdString();
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

// Returns logical columns in visual order, leaving out sections of width 0, which is how this view
// hides a column. Example: visual order 0, 2, 1 with column 1 at width 0 gives {0, 2}.
std::vector<int> ShownColumnsInOrder(const QHeaderView& header) {
    std::vector<int> order;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int column = header.logicalIndex(visual);
        if (header.sectionSize(column) > 0)
            order.push_back(column);
    }
    return order;
}

TEST_F(CDetailsViewTest, ClickingPidSortsAscendingThenDescending) {
    m_view.show();
    QHeaderView* header = m_view.List()->header();
    // Three clicks give ascending, then descending, then ascending again. Pids are unique, so the
    // comparisons can be strict.
    for (int click = 0; click < 3; ++click) {
        const QPoint inside(header->sectionViewportPosition(kPidColumn) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
        const bool descending = click == 1;
        for (int row = 1; row < Table().Count(); ++row) {
            const std::uint32_t above = Table().Record(row - 1)->pid;
            const std::uint32_t below = Table().Record(row)->pid;
            ASSERT_TRUE(descending ? above > below : above < below) << "click " << click;
        }
    }
}

TEST_F(CDetailsViewTest, EndProcessEndsTheSelectedChildAndItsRowGoes) {
    QProcess* child = Spawn("sleep", {"60"});
    const qint64 pid = child->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) >= 0; }, 10000));
    // ClearAndSelect with Rows selects the whole row and nothing else.
    m_view.List()->selectionModel()->select(
        Table().index(RowOf(pid), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // The user confirms.
    QTimer answer;
    // OnCommand blocks inside the modal confirmation box, so this timer polls every 20 ms for the
    // active QMessageBox and clicks its "End" button.
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>()) {
            if (button->text() == "End") {
                answer.stop();
                button->click();
            }
        }
    });
    answer.start(20);
    m_view.OnCommand(cmd::kEndProcess);
    EXPECT_TRUE(child->waitForFinished(3000));
    // CrashExit shows that the child was ended by a signal rather than exiting by itself.
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 10000));
}

TEST_F(CDetailsViewTest, ARowThatGoesTakesTheSelectionWithItAndSparesItsNeighbour) {
    m_view.show();
    // The row below the chosen one must be ours: two programs whose names sort
    // next to each other, in a list sorted by name, whatever else starts.
    const QString chosenPath = m_dir.filePath("kestrin-row-a");
    const QString neighbourPath = m_dir.filePath("kestrin-row-b");
    ASSERT_TRUE(QFile::copy("/bin/sleep", chosenPath));
    ASSERT_TRUE(QFile::copy("/bin/sleep", neighbourPath));
    QProcess* neighbour = Spawn(neighbourPath, {"60"});
    QProcess* chosen = Spawn(chosenPath, {"61"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(neighbour) && Listed(chosen); }, 10000));
    QHeaderView* header = m_view.List()->header();
    // The starting sort order is unknown, so the name header is clicked at most twice, stopping
    // once "kestrin-row-a" sits directly above "kestrin-row-b".
    for (int click = 0;
         click < 2 && RowOf(chosen->processId()) + 1 != RowOf(neighbour->processId()); ++click) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    }
    const qint64 pid = chosen->processId();
    ASSERT_EQ(RowOf(pid) + 1, RowOf(neighbour->processId()));

    ClickRow(RowOf(pid));
    ASSERT_EQ(m_view.List()->SelectedRow(), RowOf(pid));
    // After the selected row's process dies, the neighbour moves up into its index. The selection
    // and current index must be cleared, not passed on to the neighbour.
    chosen->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 10000));
    EXPECT_EQ(m_view.List()->SelectedRow(), -1);
    EXPECT_FALSE(m_view.List()->currentIndex().isValid());

    // With nothing selected, End Process must leave the neighbour running, so the 500 ms wait must
    // time out.
    ChooseFromRowMenu("End Process");
    EXPECT_FALSE(neighbour->waitForFinished(500));
    EXPECT_EQ(neighbour->state(), QProcess::Running);
}

// Painting a tick repaints the cells whose text changed, not the whole list:
// on a quiet machine most rows keep every figure from one second to the next.
TEST_F(CDetailsViewTest, ATickRepaintsOnlyTheCellsThatChanged) {
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    QWidget* viewport = m_view.List()->viewport();
    // Adds up the area of every paint event's region on the viewport. Returning false lets the
    // paint go on as usual.
    struct PaintedArea : QObject {
        std::int64_t pixels = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    pixels += std::int64_t{rect.width()} * rect.height();
            }
            return false;
        }
    } painted;
    const auto tick = [this] {
        QCoreApplication::postEvent(&m_view, new QTimerEvent(0));
        QTest::qWait(150);
    };
    for (int i = 0; i < 3; ++i)
        tick();  // every figure has had its first reading
    // Only the paint that follows the tick is counted: processes that start
    // meanwhile shift the rows and rightly repaint the whole list.
    const auto paintNow = [this] {
        // Flushing the window's posted UpdateRequest makes any pending paint happen now, inside
        // the measured span.
        QCoreApplication::sendPostedEvents(m_view.window(), QEvent::UpdateRequest);
    };
    QCoreApplication::processEvents();
    paintNow();
    viewport->installEventFilter(&painted);
    const std::int64_t whole = std::int64_t{viewport->width()} * viewport->height();
    viewport->update();
    paintNow();
    // A full update must paint over 90% of the viewport, which proves the filter sees the paints.
    // A 400×300 viewport must exceed 108000 pixels.
    ASSERT_GT(painted.pixels, whole * 9 / 10);  // what the whole list costs
    painted.pixels = 0;
    // Paints from processes that started during this second are flushed and then discarded.
    QTest::qWait(1000);
    paintNow();
    painted.pixels = 0;
    QTimerEvent timer(0);
    // sendEvent delivers the tick at once, so the next flush paints only what that tick changed.
    QCoreApplication::sendEvent(&m_view, &timer);
    paintNow();
    viewport->removeEventFilter(&painted);
    // The changed cells must cover less than half the viewport area.
    EXPECT_LT(painted.pixels, whole / 2);
}

// A wrapper that starts another program in its place after a while, as scripts
// ending in exec do.
class DetailsExecTest : public CDetailsViewTest {
protected:
    void Tick() {
        QCoreApplication::postEvent(&m_view, new QTimerEvent(0));
        QTest::qWait(100);
    }
    // Ticks until the row shows `name`, keeping it on screen as a user watching it would.
    bool TickUntilNamed(qint64 pid, const QString& name) {
        // Gives up after 60 ticks, or at once when the row is gone.
        for (int i = 0; i < 60; ++i) {
            const int row = RowOf(pid);
            if (row < 0)
                return false;
            if (Table().Cell(row, 0) == name)
                return true;
            // Scrolling the row into view before each tick is what lets an on-screen row be
            // refreshed.
            m_view.List()->scrollTo(Table().index(row, 0));
            Tick();
        }
        return false;
    }
    static bool Runs(qint64 pid, const char* comm) {
        // /proc/<pid>/comm ends with a newline, hence the trimmed().
        QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
        return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == comm;
    }
    // After the exec the row must carry sleep's image path, its command line "sleep 30", and its
    // name as the description.
    void ExpectSleepRow(qint64 pid) {
        const int row = RowOf(pid);
        ASSERT_GE(row, 0);
        const std::string image = platform::ProcessImagePath(static_cast<std::uint32_t>(pid));
        ASSERT_TRUE(image.ends_with("/sleep")) << image;
        EXPECT_EQ(Table().Cell(row, kCommandLineColumn), "sleep 30");
        EXPECT_EQ(Table().Cell(row, kImagePathColumn).toStdString(), image);
        EXPECT_EQ(Table().Record(row)->imagePath.toStdString(), image);
        EXPECT_EQ(Table().Cell(row, kDescriptionColumn), "sleep");  // no desktop entry
        EXPECT_EQ(Table().Record(row)->commandLine, "sleep 30");
    }
};

TEST_F(DetailsExecTest, ARowOnScreenTakesTheNewProgramsAttributes) {
    // Giving the image-path column a width shows it, since width 0 hides a column. The setting and
    // the list are both changed to keep them in step.
    m_app.m_settings.detailsColumns[kImagePathColumn].width = 200;
    m_view.List()->SetColumnWidth(kImagePathColumn, 200);
    m_view.show();
    // The shell runs for 3 s, then execs sleep under the same pid.
    QProcess* child = Spawn("sh", {"-c", "sleep 3; exec sleep 30"});
    const qint64 pid = child->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(child); }, 10000));
    ASSERT_TRUE(Runs(pid, "sh")) << "the program started before the row was listed";
    const QString before = Table().Cell(RowOf(pid), 0);
    EXPECT_NE(before, "sleep");
    // The script contains spaces, so the command-line cell shows it quoted and it ends with the
    // closing quote.
    EXPECT_TRUE(Table().Cell(RowOf(pid), kCommandLineColumn).endsWith("exec sleep 30\""));

    ASSERT_TRUE(TickUntilNamed(pid, "sleep")) << "still " << before.toStdString();
    ExpectSleepRow(pid);
}

TEST_F(DetailsExecTest, ARowOffScreenTakesThemWhenItComesBackIntoView) {
    m_view.show();
    QProcess* child = Spawn("sh", {"-c", "sleep 3; exec sleep 30"});
    const qint64 pid = child->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(child); }, 10000));
    ASSERT_TRUE(Runs(pid, "sh"));
    // New rows enter at the top; the user looks at the bottom meanwhile.
    m_view.List()->scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Runs(pid, "sleep"); }, 10000));
    // These ticks happen while the row is off screen. TickUntilNamed then brings it back and must
    // still see the new name.
    for (int i = 0; i < 3; ++i)
        Tick();
    ASSERT_TRUE(TickUntilNamed(pid, "sleep"));
    ExpectSleepRow(pid);
}

TEST_F(DetailsExecTest, SortingByNameTakesTheNewNamesOfRowsOffScreen) {
    m_view.show();
    QProcess* child = Spawn("sh", {"-c", "sleep 3; exec sleep 30"});
    const qint64 pid = child->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(child); }, 10000));
    ASSERT_TRUE(Runs(pid, "sh"));
    m_view.List()->scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Runs(pid, "sleep"); }, 10000));
    Tick();

    QHeaderView* header = m_view.List()->header();
    // The click lands 40 px into the name column's header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 40, header->height() / 2));
    const int row = RowOf(pid);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Table().Cell(row, 0), "sleep");
    // In its place among the names: nothing after it sorts before "sleep".
    for (int below = row + 1; below < Table().Count(); ++below) {
        // Case-insensitive, like the expected name order. This assumes the single click sorted
        // ascending.
        EXPECT_GE(QString::compare(Table().Record(below)->name, "sleep", Qt::CaseInsensitive), 0)
            << Table().Record(below)->name.toStdString();
    }
}

TEST_F(CDetailsViewTest, EndProcessWithoutSelectionOrOnTheIdleRowDoesNothing) {
    QProcess* child = Spawn("sleep", {"60"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(child->processId()) >= 0; }, 10000));
    // SharedRecord keeps each record alive after its row leaves, so the hProcess of a removed row
    // can still be checked.
    std::vector<std::shared_ptr<ProcessRecord>> before;
    for (int row = 0; row < Table().Count(); ++row)
        before.push_back(Table().SharedRecord(row));
    m_view.List()->clearSelection();
    m_view.OnCommand(cmd::kEndProcess);
    m_view.List()->selectionModel()->select(
        Table().index(Table().FindRowByPid(platform::kIdlePid), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Selecting the idle row and ending it must also do nothing.
    m_view.OnCommand(cmd::kEndProcess);
    QTest::qWait(1500);  // a poll of the watcher
    EXPECT_GE(Table().FindRowByPid(platform::kIdlePid), 0);
    EXPECT_EQ(child->state(), QProcess::Running);
    // Other processes of the machine come and go meanwhile: a row may only have left
    // with its process.
    for (const auto& record : before) {
        // FindRow matches by record pointer, so a negative result means that record's row was
        // removed.
        if (Table().FindRow(record.get()) < 0) {
            EXPECT_TRUE(record->hProcess.HasExited()) << record->pid;
        }
    }
}

TEST_F(CDetailsViewTest,
       SelectColumnsShowsCheckedColumnsAtTheirPlaceAndKeepsTheOthersWhereTheyAre) {
    auto& columns = m_app.m_settings.detailsColumns;
    // Setting the command-line column's width to 0 puts the columns back to their defaults.
    columns[kCommandLineColumn].width = 0;  // back to the defaults
    CVelListCtrl* list = m_view.List();
    list->SetColumnWidth(kCommandLineColumn, 0);
    // The chooser lists 32 entries, and entry k stands for column k + 1. Column 0 has no entry and
    // always stays shown.
    CSelColumnsDlg defaults(list, columns.data());
    ASSERT_EQ(defaults.Items()->count(), 32);
    defaults.accept();
    EXPECT_EQ(ShownColumnsInOrder(*list->header()), (std::vector<int>{0, 1, 2, 3, 4, 6, 11, 31}));

    // The user drags "Image type" to the end and widens "PID"; then shows "Session ID"
    // and "Threads".
    QHeaderView* header = list->header();
    // Moves logical column 1 to the last visual position.
    header->moveSection(header->visualIndex(1), header->count() - 1);
    header->resizeSection(kPidColumn, 200);
    CSelColumnsDlg more(list, columns.data());
    more.Items()->item(5 - 1)->setCheckState(Qt::Checked);
    more.Items()->item(19 - 1)->setCheckState(Qt::Checked);
    more.accept();
    // Newly shown columns 5 and 19 take their place by number among the others. Column 1 stays
    // last, where the user put it, and PID keeps its 200 width.
    EXPECT_EQ(ShownColumnsInOrder(*header), (std::vector<int>{0, 2, 3, 4, 5, 6, 11, 19, 31, 1}));
    EXPECT_EQ(header->sectionSize(kPidColumn), 200);

    CSelColumnsDlg onlyCpu(list, columns.data());
    for (int k = 0; k < onlyCpu.Items()->count(); ++k) {
        // With only entry 5, column 6, checked, the columns shown are 0 and 6. Every other column
        // is saved with width 0, and column 6 with width 123.
        onlyCpu.Items()->item(k)->setCheckState(k + 1 == 6 ? Qt::Checked : Qt::Unchecked);
    }
    onlyCpu.accept();
    EXPECT_EQ(ShownColumnsInOrder(*list->header()), (std::vector<int>{0, 6}));
    for (int c = 1; c < 33; ++c)
        EXPECT_EQ(columns[c].width, c == 6 ? 123 : 0) << c;
    EXPECT_EQ(list->header()->logicalIndex(list->header()->count() - 1), 6);
}

TEST_F(CDetailsViewTest, CancelInSelectColumnsChangesNothing) {
    CVelListCtrl* list = m_view.List();
    // The serialized settings bytes are snapshotted so the comparison after reject covers every
    // field.
    const SettingsBytes before = SerializeSettings(m_app.m_settings);
    const auto order = ShownColumnsInOrder(*list->header());
    CSelColumnsDlg dialog(list, m_app.m_settings.detailsColumns.data());
    for (int k = 0; k < dialog.Items()->count(); ++k) {
        dialog.Items()->item(k)->setCheckState(Qt::Unchecked);
    }
    dialog.reject();
    EXPECT_EQ(SerializeSettings(m_app.m_settings), before);
    EXPECT_EQ(ShownColumnsInOrder(*list->header()), order);
}

TEST_F(CDetailsViewTest, HiddenColumnsCannotBeDraggedOpen) {
    CVelListCtrl* list = m_view.List();
    ASSERT_EQ(m_app.m_settings.detailsColumns[5].width, 0);
    // Column 5 is hidden by default. Its section is Fixed, so the resize is ignored and the width
    // stays 0.
    list->header()->resizeSection(5, 80);
    EXPECT_EQ(list->header()->sectionSize(5), 0);
    EXPECT_EQ(list->header()->sectionResizeMode(5), QHeaderView::Fixed);
}

TEST_F(CDetailsViewTest, GoToServicesSwitchesTabsLikeAClick) {
    CMyTabCtrl tabs;
    for (const char* text : {"Processes", "Performance", "Users", "Details", "Services"}) {
        tabs.InsertItem(text);
    }
    // Index 3 is "Details"; index 4 is "Services".
    tabs.SetCurSel(3);
    // Wired as the main window wires every view to its tab control.
    QObject::connect(&m_view, &CTabView::tabRequested, &tabs, &CMyTabCtrl::SelectAsUser);
    QSignalSpy changed(&tabs, &CMyTabCtrl::selChange);
    m_view.OnCommand(cmd::kGoToServices);
    EXPECT_EQ(tabs.GetCurSel(), 4);
    // The command must move the tabs to index 4 and emit selChange exactly once, as a user's click
    // does.
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace kestrin
