/*
 * Drives the Services tab against a fake systemd on a private bus. The fixture shows a
 * CServicesView over that bus and waits for the first listing of the fake's seven services. Each
 * test then changes the fake through m_bus.Control, waits for the view to follow, and works the
 * view through row clicks and context-menu commands. m_bus.Calls() holds the unit calls the view
 * made, and the Prompts control counts how often authorisation was asked.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "PrivateBus.h"
#include "ViewDriver.h"
#include "platform/linux/SystemdServices.h"
#include "services/CServiceList.h"
#include "services/CServicesView.h"
#include "services/ServiceListModel.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

using test::CellOf;
using test::ChooseFromMenu;
using test::ClickRow;
using test::RowOf;
using M = ServiceListModel;

// The Services tab reading a fake systemd on a private bus.
class ServicesOverDBusTest : public ::testing::Test {
protected:
    // The bus must be up before the view is built on its connection. The view is then shown, and
    // up to 15 s are allowed for its first listing.
    void SetUp() override {
        ASSERT_TRUE(m_bus.Error().isEmpty()) << m_bus.Error().toStdString();
        m_view = std::make_unique<CServicesView>(
            std::make_unique<platform::SystemdServices>(m_bus.Connection()));
        m_view->resize(900, 600);
        m_view->InitView();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->Model()->rowCount() > 0; }, 15000));
    }

    QString Cell(const char* name, int column) const {
        return CellOf(*m_view, QString::fromLatin1(name), column);
    }

    // Members are destroyed in reverse order, so the view goes before the bus whose connection it
    // uses.
    test::TestState m_state;
    test::PrivateBus m_bus;
    std::unique_ptr<CServicesView> m_view;
};

// One row per service of the fake. An empty PID means no main process, and masked shows its unit
// name as its description.
TEST_F(ServicesOverDBusTest, ListsEveryServiceWithItsProcessTextsStateAndStartType) {
    const struct {
        const char* name;
        const char* pid;
        const char* description;
        const char* status;
        const char* startType;
        const char* group;
    } expected[] = {
        {"running", "4242", "Running service", "Running", "Automatic", "netsvcs"},
        {"stopped", "", "Stopped service", "Stopped", "Manual", ""},
        {"broken", "", "Broken service", "Stopped", "Automatic", ""},
        {"masked", "", "masked.service", "Stopped", "Disabled", ""},
        {"frozen", "77", "Frozen service", "Paused", "Manual", ""},
        {"transient", "555", "Transient service", "Running", "Manual", ""},
        // Installed but not loaded: the description comes from its file.
        {"installed", "", "Installed service", "Stopped", "Manual", ""},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Cell(e.name, M::kPid), e.pid);
        EXPECT_EQ(Cell(e.name, M::kDescription), e.description);
        EXPECT_EQ(Cell(e.name, M::kStatus), e.status);
        EXPECT_EQ(Cell(e.name, M::kStartType), e.startType);
        EXPECT_EQ(Cell(e.name, M::kGroup), e.group);
    }
    // No row for a name without a unit, another unit type or an alias; the
    // first listing reads from A to Z.
    EXPECT_EQ(test::NamesInOrder(*m_view), (QStringList{"broken", "frozen", "installed", "masked",
                                                        "running", "stopped", "transient"}));
}

TEST_F(ServicesOverDBusTest, ADescriptionWithMarkupIsShownAsWritten) {
    const QString description = QStringLiteral("<b>BOLD</b> <font size=7>big</font>");
    m_bus.Control("Load", {"marked.service", description});
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell("marked", M::kDescription) == description; }));
    const QModelIndex index =
        m_view->Model()->index(test::RowOf(*m_view, "marked"), M::kDescription);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), description);
    EXPECT_FALSE(index.data(Qt::ToolTipRole).isValid());  // no tip that could render it
}

// The third SetState argument is the main PID. Once the service has stopped with no PID, Go to
// Details is refused and processRequested is never sent.
TEST_F(ServicesOverDBusTest, FollowsStateChangesAndTheCurrentMainProcess) {
    m_bus.Control("SetState", {"stopped.service", "active", 999u});
    EXPECT_TRUE(QTest::qWaitFor([this] { return Cell("stopped", M::kStatus) == "Running"; }));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Cell("stopped", M::kPid) == "999"; }));

    // Once it stops, its old PID may be another process's: the cell empties.
    m_bus.Control("SetState", {"stopped.service", "deactivating", 999u});
    EXPECT_TRUE(QTest::qWaitFor([this] { return Cell("stopped", M::kStatus) == "Stopping"; }));
    m_bus.Control("SetState", {"stopped.service", "failed", 0u});
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return Cell("stopped", M::kStatus) == "Stopped" && Cell("stopped", M::kPid).isEmpty();
    }));
    QSignalSpy requested(m_view.get(), &CServicesView::processRequested);
    ClickRow(*m_view, "stopped");
    EXPECT_FALSE(ChooseFromMenu(*m_view, "stopped", cmd::kServiceGoToDetails));
    EXPECT_EQ(requested.count(), 0);
}

// New rows go to row 0 even though the first listing is in name order. Whether a unit file is on
// disk decides what unloading does: running keeps its row and start type, while transient loses
// its row.
TEST_F(ServicesOverDBusTest, FollowsUnitsThatAreLoadedAndUnloaded) {
    m_bus.Control("Load", {"fresh.service", "Fresh service"});
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return Cell("fresh", M::kDescription) == "Fresh service"; }));
    EXPECT_EQ(RowOf(*m_view, "fresh"), 0);  // new rows go to the top

    // Unloaded with a unit file on disk: still installed, now stopped.
    m_bus.Control("Unload", {"running.service"});
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return Cell("running", M::kStatus) == "Stopped" && Cell("running", M::kPid).isEmpty();
    }));
    EXPECT_EQ(Cell("running", M::kStartType), "Automatic");
    // Unloaded without one: gone.
    m_bus.Control("Unload", {"transient.service"});
    EXPECT_TRUE(QTest::qWaitFor([this] { return RowOf(*m_view, "transient") < 0; }));
}

// "systemctl status nosuch.service" makes systemd load a unit it cannot find.
TEST_F(ServicesOverDBusTest, AUnitLoadedLaterWithoutAUnitFileGetsNoRow) {
    m_bus.Control("Load", {"nosuch.service", "nosuch.service", "not-found"});
    m_bus.Control("Load", {"fresh.service", "Fresh service"});
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return Cell("fresh", M::kDescription) == "Fresh service"; }));
    QTest::qWait(100);
    EXPECT_LT(RowOf(*m_view, "nosuch"), 0);
    EXPECT_EQ(m_view->Model()->rowCount(), 8);
}

// stopped and installed are selected together with a Ctrl-click. Start marks the selected rows
// Starting at once, before any reply, and leaves running as it was.
TEST_F(ServicesOverDBusTest, StartStopAndRestartAskTheManagerForEverySelectedService) {
    ClickRow(*m_view, "stopped");
    ClickRow(*m_view, "installed", Qt::ControlModifier);
    ASSERT_TRUE(ChooseFromMenu(*m_view, "installed", cmd::kServiceStart));
    // Until the jobs end the rows say so.
    EXPECT_EQ(Cell("stopped", M::kStatus), "Starting");
    EXPECT_EQ(Cell("running", M::kStatus), "Running");
    EXPECT_TRUE(QTest::qWaitFor([this] { return Cell("stopped", M::kStatus) == "Running"; }));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Cell("stopped", M::kPid).isEmpty(); }));

    // The fake knows "installed" only as a file, so it answers that call with an error.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->findChild<QMessageBox*>() != nullptr; }));
    QMessageBox* box = m_view->findChild<QMessageBox*>();
    EXPECT_TRUE(box->text().contains("Unit installed.service not found."))
        << box->text().toStdString();
    // The failed start leaves installed Stopped by the time its box is up.
    EXPECT_EQ(Cell("installed", M::kStatus), "Stopped");
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->findChild<QMessageBox*>() == nullptr; }));

    ClickRow(*m_view, "running");
    ASSERT_TRUE(ChooseFromMenu(*m_view, "running", cmd::kServiceStop));
    EXPECT_EQ(Cell("running", M::kStatus), "Stopping");
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return Cell("running", M::kStatus) == "Stopped" && Cell("running", M::kPid).isEmpty();
    }));

    ClickRow(*m_view, "frozen");
    ASSERT_TRUE(ChooseFromMenu(*m_view, "frozen", cmd::kServiceRestart));
    EXPECT_EQ(Cell("frozen", M::kStatus), "Starting");
    // Restarting frozen shows Starting first, then the fake reports it paused again.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Cell("frozen", M::kStatus) == "Paused"; }));

    // Exactly three calls reached the fake's record, in this order, each with replace and
    // interactive. The start of installed is not among them.
    EXPECT_EQ(m_bus.Calls(), (QStringList{"StartUnit stopped.service replace interactive",
                                          "StopUnit running.service replace interactive",
                                          "RestartUnit frozen.service replace interactive"}));
}

TEST_F(ServicesOverDBusTest, AFailedJobShowsWhyInAMessageBox) {
    ClickRow(*m_view, "broken");
    ASSERT_TRUE(ChooseFromMenu(*m_view, "broken", cmd::kServiceStart));
    EXPECT_EQ(Cell("broken", M::kStatus), "Starting");
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->findChild<QMessageBox*>() != nullptr; }));
    QMessageBox* box = m_view->findChild<QMessageBox*>();
    EXPECT_TRUE(box->text().startsWith("Starting broken failed: the service reported an error."))
        << box->text().toStdString();
    // It may quote the unit's journal, which anyone running it writes.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        // Only the message box's own labels, named with Qt's qt_msgbox_ prefix and holding text,
        // are checked.
        if (label->objectName().startsWith(QLatin1String("qt_msgbox_")) && !label->text().isEmpty())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    // After the failure the row falls back from Starting to Stopped.
    EXPECT_EQ(Cell("broken", M::kStatus), "Stopped");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_view->findChild<QMessageBox*>() == nullptr; }));
}

// Starting many services asks polkit once, not once per service, and whatever
// failed is told in one box naming each service and why.
TEST_F(ServicesOverDBusTest, StartOnManyServicesAsksOnceAndReportsAllFailuresInOneBox) {
    // Each case builds its own bus and view, and deny makes the fake refuse authorisation. When
    // allowed, only stopped starts while broken and installed fail. When refused, all three fail
    // and stopped stays Stopped.
    const struct {
        bool deny;
        QStringList failed;   // the services the box names
        const char* running;  // what "stopped" reads after
    } cases[] = {
        {false, {"broken", "installed"}, "Running"},
        {true, {"broken", "installed", "stopped"}, "Stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deny ? "refused" : "allowed");
        test::PrivateBus bus;
        ASSERT_TRUE(bus.Error().isEmpty()) << bus.Error().toStdString();
        ASSERT_EQ(bus.Control("RequireAuthorisation", {c.deny}).type(), QDBusMessage::ReplyMessage);
        CServicesView view(std::make_unique<platform::SystemdServices>(bus.Connection()));
        view.resize(900, 600);
        view.InitView();
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.Model()->rowCount() == 7; }, 15000));

        ClickRow(view, "stopped");
        ClickRow(view, "broken", Qt::ControlModifier);
        ClickRow(view, "installed", Qt::ControlModifier);
        ASSERT_TRUE(ChooseFromMenu(view, "installed", cmd::kServiceStart));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QMessageBox*>() != nullptr; }));
        QTest::qWait(500);  // no second box follows
        const QList<QMessageBox*> boxes = view.findChildren<QMessageBox*>();
        ASSERT_EQ(boxes.size(), 1);
        const QString text = boxes.front()->text();
        for (const QString& name :
             {QStringLiteral("broken"), QStringLiteral("installed"), QStringLiteral("stopped")}) {
            // Each name must appear as "Starting <name> failed: " exactly when the case lists it.
            EXPECT_EQ(text.contains("Starting " + name + " failed: "), c.failed.contains(name))
                << name.toStdString() << " in " << text.toStdString();
        }
        // One prompt covers all three selected services, whether it was allowed or refused.
        EXPECT_EQ(bus.Control("Prompts").arguments().value(0).toInt(), 1);
        EXPECT_EQ(CellOf(view, "stopped", M::kStatus), c.running);
        QTest::keyClick(boxes.front(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QMessageBox*>() == nullptr; }));
    }
}

// Go to Details sends the PID the row shows at that moment: 4242 first, then 4300 after the
// manager reports a new main process.
TEST_F(ServicesOverDBusTest, GoToDetailsAsksForTheCurrentMainProcess) {
    QSignalSpy requested(m_view.get(), &CServicesView::processRequested);
    ClickRow(*m_view, "running");
    ASSERT_TRUE(ChooseFromMenu(*m_view, "running", cmd::kServiceGoToDetails));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).value<std::uint32_t>(), 4242u);

    m_bus.Control("SetState", {"running.service", "active", 4300u});
    EXPECT_TRUE(QTest::qWaitFor([this] { return Cell("running", M::kPid) == "4300"; }));
    ASSERT_TRUE(ChooseFromMenu(*m_view, "running", cmd::kServiceGoToDetails));
    ASSERT_EQ(requested.count(), 2);
    EXPECT_EQ(requested.at(1).at(0).value<std::uint32_t>(), 4300u);
}

// "Go to Service(s)" from another tab: the services of a process are selected; a
// process that hosts none leaves the user's selection alone; asked before the first
// listing, the services are selected once it comes.
TEST_F(ServicesOverDBusTest, SelectsTheServicesOfAProcess) {
    const auto selected = [](const CServicesView& view) {
        QStringList names;
        for (const QModelIndex& index : view.List()->selectionModel()->selectedRows())
            names << view.Model()->Cell(index.row(), M::kName);
        return names;
    };
    ClickRow(*m_view, "stopped");
    // The return value counts the services selected. 0 leaves the user's choice of stopped alone,
    // 1 moves the selection to running, whose PID is 4242, and -1 comes from a view that has no
    // listing yet.
    EXPECT_EQ(m_view->SelectServicesOfProcess(123456), 0);
    EXPECT_EQ(selected(*m_view), QStringList{"stopped"});
    EXPECT_EQ(m_view->SelectServicesOfProcess(4242), 1);
    EXPECT_EQ(selected(*m_view), QStringList{"running"});

    CServicesView early(std::make_unique<platform::SystemdServices>(m_bus.Connection()));
    early.InitView();
    EXPECT_EQ(early.SelectServicesOfProcess(555), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.Model()->rowCount() > 0; }, 15000));
    EXPECT_EQ(selected(early), QStringList{"transient"});
}

TEST_F(ServicesOverDBusTest, SortsByAnyColumnAndKeepsTheOrderAsRowsChange) {
    // PIDs sort as numbers, not text. Ascending puts the four services without a PID first, then
    // 77, 555 and 4242, where text order would give 4242, 555, 77.
    test::ClickHeader(*m_view, M::kPid);
    EXPECT_EQ(test::NamesInOrder(*m_view).mid(4),
              (QStringList{"frozen", "transient", "running"}));  // 77, 555, 4242
    test::ClickHeader(*m_view, M::kPid);
    EXPECT_EQ(test::NamesInOrder(*m_view).mid(0, 3),
              (QStringList{"running", "transient", "frozen"}));

    // With the list descending by PID, a new PID of 9999 moves frozen from row 2 to row 0.
    ClickRow(*m_view, "frozen");
    m_bus.Control("SetState", {"frozen.service", "active", 9999u});
    EXPECT_TRUE(QTest::qWaitFor([this] { return RowOf(*m_view, "frozen") == 0; }));
    // The selection stays with the service, not with the row position.
    const auto selected = m_view->List()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 0);

    // One click on Status sorts it ascending by text, so Paused comes before Running and Running
    // before Stopped.
    test::ClickHeader(*m_view, M::kStatus);
    const QStringList names = test::NamesInOrder(*m_view);
    EXPECT_EQ(Cell(names.front().toLatin1(), M::kStatus), "Paused");
    EXPECT_EQ(Cell(names.back().toLatin1(), M::kStatus), "Stopped");
}

}  // namespace
}  // namespace kestrin
