/*
 * Tests the Services view when it is fed by UnitFileServices, which reads unit files from a
 * FixtureTree, so no service manager answers. SetUp fills the tree with vendor unit files and
 * admin-side links: a wants link that enables baker, a /dev/null link on charlie, and a link named
 * loop.target.wants that points to itself. Open then builds the view over SystemUnitDirs of that
 * tree, shows it, and waits for the first rows. The tests check each column, re-reads after files
 * change, job commands turned off, the search and Open Services commands, and, on the real
 * machine, that no row claims a state.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "FixtureTree.h"
#include "MenuPath.h"
#include "ViewDriver.h"
#include "platform/DesktopEntries.h"
#include "platform/linux/UnitFileServices.h"
#include "platform/linux/UnitFiles.h"
#include "procinfo/IconCache.h"
#include "services/CServiceList.h"
#include "services/CServicesView.h"
#include "services/ServiceListModel.h"
#include "ui/CVelBtn.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

using test::CellOf;
using M = ServiceListModel;

// Both paths are relative, so Write and Symlink place them inside the fixture tree; the link
// targets below prefix them with "/" to form absolute targets.
const std::string kVendor = "usrLib/systemd/system/";
const std::string kAdmin = "etc/systemd/system/";

// The Services tab on a machine where systemd does not run: the unit files.
class ServicesFromUnitFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // able has an ExecStart with "-k netsvcs", which is the only source of a non-empty group
        // in the expected table.
        m_tree.Write(kVendor + "able.service",
                     "[Unit]\nDescription=Able\n[Service]\nExecStart=/usr/lib/host -k netsvcs\n");
        // baker has no [Service] section; the link added next to it in multi-user.target.wants is
        // what turns its start type to Automatic.
        m_tree.Write(kVendor + "baker.service", "[Unit]\nDescription=Baker\n");
        m_tree.Symlink("/" + kVendor + "baker.service",
                       kAdmin + "multi-user.target.wants/baker.service");
        // The description holds a byte that is not valid UTF-8 and a backslash-newline
        // continuation. The test at 98 shows how both are read: the byte becomes U+FFFD and the
        // continuation becomes one space between the two spaces around it, which gives three
        // spaces.
        m_tree.Write(kVendor + "charlie.service", "[Unit]\nDescription=Char\xe9 \\\n lie\n");
        // While this /dev/null link stays in place, charlie is Disabled and shows an empty
        // description, as the first test expects.
        m_tree.Symlink("/dev/null", kAdmin + "charlie.service");
        // With no section header and 100000 bytes on one line, dog is still listed, as Manual with
        // no description.
        m_tree.Write(kVendor + "dog.service", "no sections at all\n" + std::string(100000, 'z'));
        // The link's relative target is its own name, so following it loops; the scan must survive
        // this and add no row for it.
        m_tree.Symlink("loop.target.wants", kAdmin + "loop.target.wants");
    }

    // The view reads the tree when it is built, so tests that change files before calling Open see
    // those changes in the first listing. Changes made after Open must be waited for.
    void Open() {
        m_view = std::make_unique<CServicesView>(std::make_unique<platform::UnitFileServices>(
            platform::units::SystemUnitDirs(m_tree.Paths())));
        m_view->resize(900, 600);
        m_view->InitView();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        // Rows arrive asynchronously, so this waits up to 10 s for the first one instead of
        // reading the model at once.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->Model()->rowCount() > 0; }, 10000));
    }

    QString Cell(const char* name, int column) const {
        // A missing row yields "<no row>", so a qWaitFor that compares against the expected text
        // stays false until the row appears.
        return CellOf(*m_view, QString::fromLatin1(name), column);
    }

    // TestState stands in for the application's state; the Open Services test points its
    // m_imlSystem at a local IconCache.
    test::TestState m_state;
    platform::test::FixtureTree m_tree;
    // Declared last, the view is destroyed first, before the tree and the state it uses.
    std::unique_ptr<CServicesView> m_view;
};

// Nothing runs that could tell a service's state: the list says so once, above
// it, and leaves every status empty (an sshd that runs is not "Stopped").
TEST_F(ServicesFromUnitFilesTest, ListsTheInstalledServicesWithTheirEnablementAndNoState) {
    Open();
    ASSERT_TRUE(m_view->Note()->isVisible());
    EXPECT_EQ(m_view->Note()->text(),
              "The service manager is not running; service states are unknown");
    // The note must sit wholly above the list: its bottom edge may not pass the list's top edge.
    EXPECT_LE(m_view->Note()->geometry().bottom(), m_view->List()->geometry().top());
    // The rows come in name order, and each name is its file name without ".service".
    EXPECT_EQ(test::NamesInOrder(*m_view), (QStringList{"able", "baker", "charlie", "dog"}));
    // Each row's expected values come from the fixture: the group is the word after -k, the wants
    // link makes baker Automatic, and the /dev/null link makes charlie Disabled and blanks its
    // description.
    const struct {
        const char* name;
        const char* description;
        const char* startType;
        const char* group;
    } expected[] = {
        {"able", "Able", "Manual", "netsvcs"},
        {"baker", "Baker", "Automatic", ""},
        {"charlie", "", "Disabled", ""},
        {"dog", "", "Manual", ""},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        // Nothing is running that could report a PID, so the PID is empty for every row, the same
        // as the status.
        EXPECT_EQ(Cell(e.name, M::kPid), "");
        EXPECT_EQ(Cell(e.name, M::kDescription), e.description);
        EXPECT_EQ(Cell(e.name, M::kStatus), "");
        EXPECT_EQ(Cell(e.name, M::kStartType), e.startType);
        EXPECT_EQ(Cell(e.name, M::kGroup), e.group);
    }
}

TEST_F(ServicesFromUnitFilesTest, ShowsBytesThatAreNotUtf8AsReplacementCharacters) {
    // Removing the /dev/null link lets charlie's file be read, so its description appears.
    m_tree.Remove(kAdmin + "charlie.service");
    Open();
    EXPECT_EQ(Cell("charlie", M::kDescription), QString::fromUtf8("Char\uFFFD   lie"));
}

// A file name is bytes: one that is not UTF-8 is still one service, read after read.
TEST_F(ServicesFromUnitFilesTest, ANameThatIsNotUtf8KeepsOneRowThroughReReads) {
    // The file name holds a byte that is not valid UTF-8; rowsOfCafe below counts rows by the
    // description, so it does not depend on how the name is decoded.
    m_tree.Write(kVendor + "caf\xe9.service", "[Unit]\nDescription=Cafe\n");
    Open();
    const auto rowsOfCafe = [this] {
        int count = 0;
        for (int row = 0; row < m_view->Model()->rowCount(); ++row)
            count += m_view->Model()->Cell(row, M::kDescription) == "Cafe";
        return count;
    };
    EXPECT_EQ(rowsOfCafe(), 1);
    // Each new file starts a re-read. After each one the odd name must still match its existing
    // row and must not gain a second row.
    for (const char* name : {"easy", "fox"}) {
        m_tree.Write(kVendor + name + ".service", "[Unit]\nDescription=x\n");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::RowOf(*m_view, QString::fromLatin1(name)) >= 0; }, 10000));
        EXPECT_EQ(rowsOfCafe(), 1) << "after " << name;
    }
    // Seven rows: the four from SetUp, the odd-named one, easy and fox.
    EXPECT_EQ(m_view->Model()->rowCount(), 7);
}

TEST_F(ServicesFromUnitFilesTest, ReadsAgainWhenAUnitDirectoryChanges) {
    Open();
    m_tree.Write(kVendor + "easy.service", "[Unit]\nDescription=Easy\n");
    EXPECT_TRUE(QTest::qWaitFor([this] { return Cell("easy", M::kDescription) == "Easy"; }, 10000));
    // A new file with no wants link reads as Manual.
    EXPECT_EQ(Cell("easy", M::kStartType), "Manual");

    // Enabling it adds a link in a wants folder.
    m_tree.Symlink("/" + kVendor + "easy.service", kAdmin + "multi-user.target.wants/easy.service");
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return Cell("easy", M::kStartType) == "Automatic"; }, 10000));

    m_tree.Remove(kVendor + "able.service");
    // Deleting a unit file removes its row on the next re-read.
    EXPECT_TRUE(QTest::qWaitFor([this] { return test::RowOf(*m_view, "able") < 0; }, 10000));
}

TEST_F(ServicesFromUnitFilesTest, StartStopAndRestartAreOffWithoutAServiceManager) {
    Open();
    test::ClickRow(*m_view, "able");
    for (unsigned id : {cmd::kServiceStart, cmd::kServiceStop, cmd::kServiceRestart}) {
        // ChooseFromMenu returns false when the item is disabled; the empty status confirms that
        // nothing was started.
        EXPECT_FALSE(test::ChooseFromMenu(*m_view, "able", id)) << id;
        EXPECT_EQ(Cell("able", M::kStatus), "");
    }
    // Each says why it is off.
    QStringList tips;
    const QModelIndex index = m_view->Model()->index(test::RowOf(*m_view, "able"), 0);
    // This opens the real context menu at the row's centre; the callback reads every action's
    // tooltip before the menu closes.
    test::RightClickAndChoose(
        m_view->List()->viewport(), m_view->List()->visualRect(index).center(), {"Start"},
        [&](QMenu* menu) {
            EXPECT_TRUE(menu->toolTipsVisible());
            for (QAction* action : menu->actions()) {
                // The '&' mnemonic markers are stripped so that "&Start" compares equal to
                // "Start".
                if (QStringList{"Start", "Stop", "Restart"}.contains(action->text().remove('&')))
                    tips << action->toolTip();
            }
        });
    // All three actions carry the same explanation, NoManagerText.
    EXPECT_EQ(tips, QStringList(3, CServicesView::NoManagerText()));
}

TEST_F(ServicesFromUnitFilesTest, SearchOnlineOpensTheBrowserOnTheNameAndDescription) {
    // A stand-in browser opener that writes down its arguments.
    QTemporaryDir bin;
    const QString record = bin.filePath("args");
    {
        std::ofstream script((bin.filePath("xdg-open")).toStdString());
        // The script writes its arguments, one per line, to a .tmp file and then renames it. The
        // record therefore appears only once it is complete, and the wait below cannot read half a
        // file.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
               << record.toStdString() << ".tmp'\nmv '" << record.toStdString() << ".tmp' '"
               << record.toStdString() << "'\n";
    }
    // The script must be executable so that a PATH lookup for xdg-open runs it.
    QFile::setPermissions(bin.filePath("xdg-open"), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The temporary dir is put first on PATH so that it wins the lookup.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + oldPath);
    Open();
    test::ClickRow(*m_view, "able");
    const bool chosen = test::ChooseFromMenu(*m_view, "able", cmd::kServiceSearchOnline);
    const bool written = QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000);
    // PATH is restored before the assertions, so a failing ASSERT cannot leave it changed for
    // later tests.
    qputenv("PATH", oldPath);
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(written);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The query is the name and the description joined by an encoded space.
    EXPECT_EQ(file.readAll(), "https://duckduckgo.com/?q=able%20Able\n");
}

TEST_F(ServicesFromUnitFilesTest, OpenServicesNeedsAnInstalledServiceManager) {
    QTemporaryDir apps;
    // Desktop entries come only from the temporary apps dir, so what is installed on the host
    // cannot enable the button.
    auto entries = [&apps] {
        platform::DesktopEntrySources sources;
        sources.applicationDirs = {apps.path().toStdString()};
        return std::make_shared<const platform::DesktopEntries>(sources);
    };
    {
        // Each block builds its own IconCache over fresh entries. It resets the view inside the
        // block, because m_state points at the cache, which dies at the closing brace.
        IconCache icons(entries(), {});
        m_state.m_imlSystem = &icons;
        Open();
        CVelBtn* button = m_view->OpenServicesButton();
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), "No service manager is installed.");
        EXPECT_EQ(button->text(), "Open Services");
        m_view.reset();
    }
    {
        // The second block adds a desktop entry for a service manager before the view is built;
        // the button then turns on with no tooltip.
        std::ofstream(apps.filePath("org.kde.systemdgenie.desktop").toStdString())
            << "[Desktop Entry]\nType=Application\nName=Services\nExec=/bin/true --manage\n";
        IconCache icons(entries(), {});
        m_state.m_imlSystem = &icons;
        Open();
        CVelBtn* button = m_view->OpenServicesButton();
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().isEmpty());
        m_view.reset();
    }
    // The pointer is cleared because the last cache it named is already gone.
    m_state.m_imlSystem = nullptr;
}

TEST(ServicesOnThisMachineTest, WithoutSystemdNoInstalledServiceHasAState) {
    // /run/systemd/system being a directory is the usual sign that systemd runs, in which case the
    // tab shows live state instead of unit files.
    if (QFileInfo(QStringLiteral("/run/systemd/system")).isDir())
        GTEST_SKIP() << "systemd runs here; the unit files are not what the tab shows";
    test::TestState state;
    CServicesView view;
    view.InitView();
    // The real machine may hold many unit files, so the wait is longer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Model()->rowCount() > 0; }, 15000));
    for (int row = 0; row < view.Model()->rowCount(); ++row) {
        SCOPED_TRACE(view.Model()->Cell(row, M::kName).toStdString());
        EXPECT_EQ(view.Model()->Cell(row, M::kStatus), "");
        EXPECT_TRUE(QStringList({"Automatic", "Manual", "Disabled"})
                        .contains(view.Model()->Cell(row, M::kStartType)));
        // No listed name may end in '@', which is how a file name like x@.service would look once
        // ".service" is stripped.
        EXPECT_FALSE(view.Model()->Cell(row, M::kName).endsWith(QLatin1Char('@')));
    }
}

}  // namespace
}  // namespace kestrin
