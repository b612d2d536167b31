/*
 * Drives the Users tab against a fake logind on a private D-Bus daemon, with a ProcessTable of
 * made-up records beneath it. The fixture fills the table and builds a LogindSessions source whose
 * run folder has no utmp, so only the bus supplies sessions. It wires the source's changed signal
 * to OnSessionChange, shows the view, and waits until sessions 2 and 7 appear. Tests change
 * sessions through the fake's control calls and change processes by editing the table and then
 * posting a ProcessRecordEvent. They wait for the list to settle, then check rows, statuses,
 * menus, confirmation boxes and the manager calls the fake received.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <memory>

#include "LoginBus.h"
#include "MenuPath.h"
#include "UsersDriver.h"
#include "platform/DesktopEntries.h"
#include "platform/linux/LogindSessions.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecordEvent.h"
#include "procinfo/ProcessTable.h"
#include "ui/CCoolListCtrl.h"
#include "ui/MenuResource.h"
#include "ui/RowData.h"
#include "users/CUsersView.h"

namespace kestrin {
namespace {

using test::Cell;
using test::Names;
using V = CUsersView;

// PIDs no process has, so sampling finds nothing and the figures stay as set.
constexpr std::uint32_t kNoPid = 0x7ffff000;

// The name doubles as the description, and the pid doubles as the serial, so records with distinct
// pids also have distinct serials.
std::shared_ptr<ProcessRecord> Record(const char* user, const char* name, std::uint32_t pid) {
    auto record = std::make_shared<ProcessRecord>();
    record->userName = QString::fromLatin1(user);
    record->name = QString::fromLatin1(name);
    record->description = QString::fromLatin1(name);
    record->pid = pid;
    record->serial = pid;
    return record;
}

// The Users tab reading a fake logind on a private bus, its changes relayed as the
// main window does, over a process table of made-up records.
class UsersOverLogindTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so the tests can rely on a running fake and two
    // listed sessions.
    void SetUp() override {
        ASSERT_TRUE(m_bus.StartFake()) << m_bus.Error().toStdString();
        // alice gets one process and bob two, which is why their rows read "alice (1)" and "bob
        // (2)".
        m_table.InsertAtTop(Record("alice", "mail", kNoPid + 1));
        m_table.InsertAtTop(Record("bob", "shell", kNoPid + 2));
        m_table.InsertAtTop(Record("bob", "editor", kNoPid + 3));
        platform::SysPaths paths;
        paths.run = m_run.path().toStdString();  // no utmp behind logind
        m_source = std::make_unique<platform::LogindSessions>(m_bus.Connection(), false, paths);
        m_view = std::make_unique<CUsersView>();
        m_view->SetProcessTable(&m_table);
        m_view->SetSessionSource(m_source.get());
        QObject::connect(m_source.get(), &platform::SessionSource::changed, m_view.get(),
                         &CUsersView::OnSessionChange);
        m_view->resize(1000, 500);
        m_view->InitView();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        // The first listing goes through the bus, so this wait is longer than the 10 s used in the
        // tests.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Count() == 2; }, 15000));
    }

    int Count() const { return m_view->List()->Model()->Count(); }
    int Row(const char* session) const { return test::RowOfSession(*m_view, session); }
    QString Status(const char* session) const { return Cell(*m_view, Row(session), V::kColStatus); }
    bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 10000);
    }

    // Members are destroyed in reverse order, so the view goes first while the source and table it
    // points to still exist, and the bus outlives both.
    test::TestState m_state;
    test::LoginBus m_bus;
    QTemporaryDir m_run;
    ProcessTable m_table;
    std::unique_ptr<platform::LogindSessions> m_source;
    std::unique_ptr<CUsersView> m_view;
};

// Each user cell shows the user's name followed by their process count. A local session has an
// empty client cell, while a remote one names its host.
TEST_F(UsersOverLogindTest, ListsTheSignedInUsersWithTheirTerminalAndRemoteHost) {
    // The login screen and a session that is signing out get no row.
    const struct {
        const char* session;
        const char* user;
        const char* place;
        const char* client;
    } expected[] = {
        {"2", "alice (1)", "tty2", ""},
        {"7", "bob (2)", "pts/1", "laptop.example"},
    };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Row(expected[row].session), row);
        EXPECT_EQ(Cell(*m_view, row, V::kColUser), expected[row].user);
        EXPECT_EQ(Cell(*m_view, row, V::kColId), expected[row].session);
        EXPECT_EQ(Cell(*m_view, row, V::kColSession), expected[row].place);
        EXPECT_EQ(Cell(*m_view, row, V::kColClient), expected[row].client);
        EXPECT_EQ(Cell(*m_view, row, V::kColStatus), "Active");
    }
    // The note shown for an empty list is cleared once rows exist.
    EXPECT_TRUE(m_view->List()->EmptyText().isEmpty());
}

TEST_F(UsersOverLogindTest, FollowsLogonLockUnlockDisconnectAndLogoffOfEachSession) {
    // A logon comes in at the top, unsorted; a second session of alice has a row of its own.
    m_bus.Control("Add", {"11", "alice", "tty4", ""});
    ASSERT_TRUE(WaitFor([this] { return Count() == 3; }));
    // The new row is row 0 even though the list is not sorted on any column.
    EXPECT_EQ(Row("11"), 0);
    EXPECT_EQ(Cell(*m_view, 0, V::kColUser), "alice (1)");
    EXPECT_EQ(Status("11"), "Active");

    // Locking one session of alice leaves her other session as it is.
    m_bus.Control("SetLocked", {"2", true});
    ASSERT_TRUE(WaitFor([this] { return Status("2") == "Locked"; }));
    EXPECT_EQ(Status("11"), "Active");
    EXPECT_EQ(Status("7"), "Active");
    m_bus.Control("SetLocked", {"2", false});
    ASSERT_TRUE(WaitFor([this] { return Status("2") == "Active"; }));

    // Switching away from a local session and back; a remote client leaving.
    m_bus.Control("SetActive", {"11", false});
    // SetActive false shows as "Disconnected" for a local session switched away from and for a
    // remote one alike.
    ASSERT_TRUE(WaitFor([this] { return Status("11") == "Disconnected"; }));
    m_bus.Control("SetActive", {"11", true});
    ASSERT_TRUE(WaitFor([this] { return Status("11") == "Active"; }));
    m_bus.Control("SetActive", {"7", false});
    ASSERT_TRUE(WaitFor([this] { return Status("7") == "Disconnected"; }));

    m_bus.Control("Remove", {"11"});
    ASSERT_TRUE(WaitFor([this] { return Count() == 2; }));
    EXPECT_EQ(Row("11"), -1);
    // Removing session 11 leaves alice's other session as it was.
    EXPECT_EQ(Status("2"), "Active");
}

TEST_F(UsersOverLogindTest, OpeningARowListsTheUsersProcessesAndALogoffTakesThemAlong) {
    // Expanding bob's row lists his two processes beneath it, each name indented by two spaces.
    test::DoubleClickRow(*m_view, Row("7"));
    ASSERT_TRUE(WaitFor([this] { return Count() == 4; }));
    EXPECT_EQ(Names(*m_view), (QStringList{"alice (1)", "bob (2)", "  editor", "  shell"}));

    // A process of bob that starts shows at once below his open row, and goes when it ends.
    auto started = Record("bob", "compiler", kNoPid + 4);
    m_table.InsertAtTop(started);
    // The table changes first, and only then is the view told, through an event posted to it; the
    // wait lets the event loop deliver it. The open row's count rises from 2 to 3.
    QCoreApplication::postEvent(m_view.get(), new ProcessRecordEvent(UM_PROCESS_CREATED, started));
    ASSERT_TRUE(WaitFor([this] { return Count() == 5; }));
    EXPECT_EQ(Cell(*m_view, Row("7"), V::kColUser), "bob (3)");
    m_table.RemoveRow(m_table.FindRow(started.get()));
    QCoreApplication::postEvent(m_view.get(), new ProcessRecordEvent(UM_PROCESS_DELETED, started));
    ASSERT_TRUE(WaitFor([this] { return Count() == 4; }));
    EXPECT_EQ(Cell(*m_view, Row("7"), V::kColUser), "bob (2)");

    // Ending the session removes its row together with the process rows opened under it, leaving
    // only alice.
    m_bus.Control("Remove", {"7"});
    ASSERT_TRUE(WaitFor([this] { return Count() == 1; }));
    EXPECT_EQ(Names(*m_view), (QStringList{"alice (1)"}));
}

TEST_F(UsersOverLogindTest, AProcessThatEndsLeavesEveryOpenRowOfItsUser) {
    m_bus.Control("Add", {"11", "alice", "tty4", ""});
    ASSERT_TRUE(WaitFor([this] { return Count() == 3; }));
    test::DoubleClickRow(*m_view, Row("2"));
    test::DoubleClickRow(*m_view, Row("11"));
    // Both of alice's sessions are opened, and each one lists her single process, mail, giving 3 +
    // 2 = 5 rows.
    ASSERT_TRUE(WaitFor([this] { return Count() == 5; }));
    // Sorting keeps each open row above its own processes, both ways.
    test::ClickHeader(*m_view, V::kColStatus);
    EXPECT_EQ(Names(*m_view),
              (QStringList{"alice (1)", "  mail", "alice (1)", "  mail", "bob (2)"}));
    EXPECT_LT(Row("2"), Row("11"));
    // A second click reverses the order, yet each "  mail" row still follows its own alice row.
    test::ClickHeader(*m_view, V::kColStatus);
    EXPECT_EQ(Names(*m_view),
              (QStringList{"bob (2)", "alice (1)", "  mail", "alice (1)", "  mail"}));
    EXPECT_LT(Row("11"), Row("2"));

    // mail was inserted first, and every later InsertAtTop pushed it down, so it is the table's
    // last row.
    std::shared_ptr<ProcessRecord> mail = m_table.SharedRecord(m_table.Count() - 1);
    ASSERT_EQ(mail->name, "mail");
    m_table.RemoveRow(m_table.FindRow(mail.get()));
    QCoreApplication::postEvent(m_view.get(), new ProcessRecordEvent(UM_PROCESS_DELETED, mail));
    ASSERT_TRUE(WaitFor([this] { return Count() == 3; }));
    // One process ending takes its row from under both of alice's open rows, and both counts drop
    // to 0.
    EXPECT_EQ(Names(*m_view), (QStringList{"bob (2)", "alice (0)", "alice (0)"}));
}

TEST_F(UsersOverLogindTest, DisconnectLocksALocalSessionAndEndsARemoteOneAfterAsking) {
    QPushButton* button = m_view->DisconnectButton();
    EXPECT_FALSE(button->isEnabled());  // nothing selected
    test::ClickRow(*m_view, Row("2"));
    ASSERT_TRUE(button->isEnabled());

    // Cancel leaves the session alone.
    QTest::mouseClick(button, Qt::LeftButton);
    QMessageBox* box = test::WaitForBox(*m_view);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("alice")) << box->text().toStdString();
    test::Press(box, box->button(QMessageBox::Cancel)->text());
    ASSERT_TRUE(WaitFor([this] { return m_view->findChild<QMessageBox*>() == nullptr; }));

    QTest::mouseClick(button, Qt::LeftButton);
    test::Press(test::WaitForBox(*m_view), "Disconnect user");
    // For a local session, Disconnect locks the session rather than ending it.
    ASSERT_TRUE(WaitFor([this] { return Status("2") == "Locked"; }));

    // The remote session, through the row menu.
    ASSERT_TRUE(test::ChooseFromMenu(*m_view, Row("7"), cmd::kUserDisconnect));
    box = test::WaitForBox(*m_view);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("laptop.example")) << box->text().toStdString();
    test::Press(box, "Disconnect user");
    // For a remote session, Disconnect ends it, and its row goes away.
    ASSERT_TRUE(WaitFor([this] { return Row("7") < 0; }));
    EXPECT_EQ(m_bus.Calls(),
              (QStringList{"LockSession 2 interactive", "TerminateSession 7 interactive"}));
}

// Whoever names the remote host must not be able to rewrite the question.
TEST_F(UsersOverLogindTest, ARemoteHostNamedWithMarkupIsShownAsWrittenInTheDisconnectBox) {
    // The host is given as markup; the question must show it as literal characters, with nothing
    // rendered as bold or large.
    const QString host = QStringLiteral("<b>BOLD</b> <font size=7>big</font>");
    m_bus.Control("Add", {"12", "carol", "pts/3", host});
    ASSERT_TRUE(WaitFor([this] { return Row("12") >= 0; }));
    EXPECT_EQ(Cell(*m_view, Row("12"), V::kColClient), host);
    ASSERT_TRUE(test::ChooseFromMenu(*m_view, Row("12"), cmd::kUserDisconnect));
    QMessageBox* box = test::WaitForBox(*m_view);
    ASSERT_NE(box, nullptr);
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().contains(QStringLiteral("from ") + host))
        << label->text().toStdString();
    test::Press(box, box->button(QMessageBox::Cancel)->text());
    ASSERT_TRUE(WaitFor([this] { return m_view->findChild<QMessageBox*>() == nullptr; }));
    // Cancelling sends nothing to the manager.
    EXPECT_TRUE(m_bus.Calls().isEmpty());
}

TEST_F(UsersOverLogindTest, SignOffEndsTheSessionAfterAWarningAndReportsARefusal) {
    QStringList items;
    // Entries marked "(off)" are listed but not available. Manage User Accounts is off because no
    // desktop entry for user settings exists here.
    ASSERT_TRUE(test::ChooseFromMenu(*m_view, Row("2"), V::kCmdSignOff, &items));
    // No desktop here offers user accounts settings.
    EXPECT_EQ(items,
              (QStringList{"Expand", "Disconnect", "Sign off", "Manage User Accounts (off)"}));
    QMessageBox* box = test::WaitForBox(*m_view);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("sign off alice")) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("unsaved")) << box->text().toStdString();
    test::Press(box, "Sign off user");
    ASSERT_TRUE(WaitFor([this] { return Row("2") < 0; }));

    // The system's policy says no: the user is told, and the row stays.
    m_bus.Control("Deny", {true});
    ASSERT_TRUE(test::ChooseFromMenu(*m_view, Row("7"), V::kCmdSignOff));
    test::Press(test::WaitForBox(*m_view), "Sign off user");
    ASSERT_TRUE(WaitFor([this] {
        const QMessageBox* refusal = m_view->findChild<QMessageBox*>();
        return refusal && refusal->text().contains("not allowed");
    }));
    EXPECT_GE(Row("7"), 0);
    // The refused request still reached the manager, so it is recorded next to the one that
    // succeeded.
    EXPECT_EQ(m_bus.Calls(),
              (QStringList{"TerminateSession 2 interactive", "TerminateSession 7 interactive"}));
}

TEST_F(UsersOverLogindTest, AProcessRowOffersTheSharedProcessActionsOnItsRecord) {
    test::DoubleClickRow(*m_view, Row("7"));
    ASSERT_TRUE(WaitFor([this] { return Count() == 4; }));
    // The first row under bob's open row is one of his processes.
    const int row = Row("7") + 1;
    const RowData* data = m_view->List()->Model()->Data(row);
    ASSERT_TRUE(data && data->record);
    const std::uint32_t pid = data->record->pid;
    QSignalSpy goTo(m_view.get(), &CUsersView::processRequested);
    QStringList items;
    EXPECT_TRUE(test::ChooseFromMenu(*m_view, row, cmd::kUserProcessGoToDetails, &items));
    for (const char* offered :
         {"End task", "Go to Details", "Open File Location", "Search Online", "Properties"}) {
        EXPECT_TRUE(items.contains(offered)) << offered << ": " << items.join(", ").toStdString();
    }
    ASSERT_TRUE(WaitFor([&goTo] { return goTo.count() == 1; }));
    // Go to Details emits processRequested carrying the pid of the row's record.
    EXPECT_EQ(goTo.at(0).at(0).value<std::uint32_t>(), pid);
}

// "Resource values" of the Users tab, a choice of its own, from its header and from a
// process row's menu: user rows show the share of their sum, every row at once.
TEST_F(UsersOverLogindTest, ResourceValuesShowSharesOfTheMachineOnUserAndProcessRows) {
    // Memory totals 4 GiB, which is 4194304 KB. The disks are 50% busy but move 0 bytes per
    // second, and the network link is 1e8 bits per second.
    SystemInfo& info = m_state.m_sysInfo;
    info.m_ullTotalPhys = 4ull << 30;
    info.m_dDiskPercent = 50.0;
    info.m_dDiskBytesPerSecond = 0.0;
    info.m_dLinkBitsPerSecond = 1e8;
    m_state.m_bPerfReady.store(1);
    // 419430 KB is 409.6 MB and 10.0% of memory; 838861 KB is 819.2 MB and 20.0%; bob's row shows
    // their sum, 1228.8 MB or 30.0%.
    const std::pair<std::uint32_t, double> memoryKB[] = {{kNoPid + 2, 419'430.0},
                                                         {kNoPid + 3, 838'861.0}};
    for (const auto& [pid, kb] : memoryKB)
        m_table.Record(m_table.FindRowByPid(pid))->privateWorkingSetKB = kb;
    test::DoubleClickRow(*m_view, Row("7"));
    ASSERT_TRUE(WaitFor([this] { return Count() == 4; }));
    QTimerEvent tick(0);
    // sendEvent delivers the tick synchronously, so the cells are already refreshed when it
    // returns.
    QCoreApplication::sendEvent(m_view.get(), &tick);
    const auto column = [this](int c) {
        QStringList cells;
        for (int row = 0; row < Count(); ++row)
            cells << Cell(*m_view, row, c);
        return cells;
    };
    // alice, bob, bob's editor and shell.
    EXPECT_EQ(column(V::kColMemory), (QStringList{"0.0 MB", "1228.8 MB", "819.2 MB", "409.6 MB"}));

    QHeaderView* header = m_view->List()->header();
    // The point lies 20 pixels inside the Memory column's header section, halfway down the header.
    const QPoint title(header->sectionViewportPosition(V::kColMemory) + 20, header->height() / 2);
    ASSERT_TRUE(test::RightClickAndChoose(header->viewport(), title,
                                          {"Resource values", "Memory", "Percents"}));
    EXPECT_EQ(column(V::kColMemory), (QStringList{"0.0%", "30.0%", "20.0%", "10.0%"}));
    // Only the Memory column was switched, so the Disk column still shows rates.
    EXPECT_EQ(column(V::kColDisk), (QStringList(4, "0.00 MB/s")));

    // The disks were busy, but moved nothing these processes could have a part in.
    const QPoint shell =
        m_view->List()->visualRect(m_view->List()->Model()->index(3, V::kColStatus)).center();
    ASSERT_TRUE(test::RightClickAndChoose(m_view->List()->viewport(), shell,
                                          {"Resource Values", "Disk", "Percents"}));
    EXPECT_EQ(column(V::kColDisk), (QStringList(4, "0.0%")));
    EXPECT_EQ(column(V::kColNetwork), (QStringList(4, "0.00 KB/s")));
    QStringList marks;
    // The callback reads which entries of the Disk submenu are checked while that submenu is open.
    test::RightClickAndChoose(header->viewport(), title, {"Resource values", "Disk", "-"},
                              [&marks](QMenu* menu) {
                                  if (menu->title() == "Disk")
                                      marks = test::CheckedEntries(menu);
                              });
    EXPECT_EQ(marks, QStringList{"Percents"});
    // Both choices are stored in the Users tab's own setting, while the Processes tab's setting
    // stays 0.
    EXPECT_EQ(m_state.m_settings.userShares, kShareMemory | kShareDisk);
    EXPECT_EQ(m_state.m_settings.processShares, 0) << "the Processes tab keeps its own";

    // A later tick keeps the percent display.
    QCoreApplication::sendEvent(m_view.get(), &tick);
    EXPECT_EQ(column(V::kColMemory), (QStringList{"0.0%", "30.0%", "20.0%", "10.0%"}));
    m_state.m_bPerfReady.store(0);
}

// logind says nothing when a session starts closing (its user signed off, a job
// of theirs lives on): its state is read again, and its row stops reading Active.
TEST_F(UsersOverLogindTest, ASessionWhoseUserSignedOffSaysSoUntilItEnds) {
    ASSERT_EQ(Status("7"), "Active");
    m_bus.Control("SetClosing", {"7"});
    // The fake sends no signal for this change, so the row can change only when the source
    // re-reads the session's state; the wait allows three of those intervals.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status("7") == "Signed off"; },
                                3 * platform::LogindSessions::kStateInterval));
    EXPECT_EQ(Status("2"), "Active");
    // A closing session keeps its row until the fake removes it.
    EXPECT_EQ(Count(), 2);

    m_bus.Control("Remove", {"7"});
    ASSERT_TRUE(WaitFor([this] { return Row("7") == -1; }));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Status("2"), "Active");
}

// A user's CPU is a share of the whole machine: the sum of many busy processes'
// figures, each read at its own moment and rounded, never reads above all of it.
TEST_F(UsersOverLogindTest, AUsersCpuTotalNeverReadsAboveTheWholeMachine) {
    const struct {
        std::vector<double> figures;
        const char* total;
    } cases[] = {
        {{40.0, 35.5}, "75.50%"},
        {std::vector<double>(12, 9.5), "100.00%"},  // 114 summed
        {{50.2, 50.2}, "100.00%"},
        {{99.99}, "99.99%"},
        {{}, "0.00%"},
    };
    QTimerEvent tick(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        std::vector<std::uint32_t> pids;
        for (std::size_t i = 0; i < c.figures.size(); ++i) {
            // These pids start 100 above kNoPid, clear of the fixture's kNoPid + 1 to + 3.
            const std::uint32_t pid = kNoPid + 100 + static_cast<std::uint32_t>(i);
            auto record = Record("bob", "busy", pid);
            record->cpuPercent = c.figures[i];
            m_table.InsertAtTop(record);
            pids.push_back(pid);
        }
        QCoreApplication::sendEvent(m_view.get(), &tick);
        EXPECT_EQ(Cell(*m_view, Row("7"), V::kColCpu), c.total);
        // Each case removes its records again, so the next case's sum does not include them.
        for (std::uint32_t pid : pids)
            m_table.RemoveRow(m_table.FindRowByPid(pid));
    }
}

TEST_F(UsersOverLogindTest, ASessionThatVanishesBetweenTheListingAndItsReadGetsNoRow) {
    // The fake lists session 13 but has dropped it by the time its details are read.
    m_bus.Control("AddVanishing", {"13", "erin"});
    int listings = 0;
    QObject::connect(m_source.get(), &platform::SessionSource::listed, m_view.get(),
                     [&listings] { ++listings; });
    m_source->Refresh();
    // The wait is on one full listing having run, not on a row count, so a row for 13 would have
    // had its chance to appear.
    ASSERT_TRUE(WaitFor([&listings] { return listings == 1; }));
    EXPECT_EQ(Names(*m_view), (QStringList{"alice (1)", "bob (2)"}));
    EXPECT_EQ(Row("13"), -1);
}

TEST_F(UsersOverLogindTest, ManageUserAccountsOpensTheDesktopsUserSettingsWhenInstalled) {
    // A desktop's user settings page, as its entry names it; the program notes its arguments.
    QTemporaryDir data;
    // The script writes the arguments it was started with into this file, which proves that it ran
    // and shows how it was called.
    const QString marker = data.filePath("started");
    const QString program = data.filePath("bin/open-settings");
    QDir(data.path()).mkpath("applications");
    QDir(data.path()).mkpath("bin");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
    script.close();
    // The owner-execute bit lets the entry's Exec line start the script directly.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile entry(data.filePath("applications/gnome-users-panel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // No URL is passed, so %u adds no argument, and the script should receive only "users".
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Users\nNoDisplay=true\n"
                               "Exec=%1 users %u\n")
                    .arg(program)
                    .toUtf8());
    entry.close();
    platform::DesktopEntrySources sources;
    sources.applicationDirs = {data.filePath("applications").toStdString()};
    // The icon cache reads desktop entries only from this folder.
    IconCache icons(std::make_shared<const platform::DesktopEntries>(sources), std::string());
    m_state.m_imlSystem = &icons;

    QStringList items;
    ASSERT_TRUE(test::ChooseFromMenu(*m_view, Row("2"), cmd::kManageUserAccounts, &items));
    EXPECT_TRUE(items.contains("Manage User Accounts")) << items.join(", ").toStdString();
    // The file can exist before echo has finished writing, so the contents are waited for
    // separately; trimmed drops echo's newline.
    EXPECT_TRUE(WaitFor([&marker] { return QFileInfo::exists(marker); }));
    QFile started(marker);
    EXPECT_TRUE(WaitFor([&started] {
        return started.open(QIODevice::ReadOnly) && started.readAll().trimmed() == "users";
    }));
    // The cache is a local variable destroyed at the end of the test, so the shared state must not
    // keep a pointer to it.
    m_state.m_imlSystem = nullptr;
}

}  // namespace
}  // namespace kestrin
