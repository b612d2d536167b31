#include "ui/MenuResource.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/MenuBuilder.h"
#include "ui/StringTable.h"

namespace kestrin {
namespace {

using Lines = std::vector<std::string>;

std::string TextOf(const QAction* action) {
    return action != nullptr ? action->text().toStdString() : "(no action)";
}

// One line per entry of a popup: "ID text", "---" for a separator, "> text" for a sub-popup.
Lines Describe(const MenuResourceItem& popup) {
    Lines lines;
    for (const MenuResourceItem& item : popup.items) {
        if (item.separator) {
            lines.push_back("---");
        } else if (item.IsPopup()) {
            lines.push_back("> " + item.text.toStdString());
        } else {
            lines.push_back(std::to_string(item.id) + " " + item.text.toStdString());
        }
    }
    return lines;
}

const MenuResourceItem& ContextPopup(unsigned index) {
    return MenuResource(kContextMenuId).items.at(index);
}

const MenuResourceItem& HeaderPopup(unsigned index) {
    return MenuResource(kHeaderMenuId).items.at(index);
}

TEST(MenuResourceTest, MainMenuBar) {
    const MenuResourceItem& bar = MenuResource(kMainMenuId);
    ASSERT_EQ(Describe(bar), (Lines{"> &File", "> &Options", "> &View", "> &Help"}));
    EXPECT_EQ(Describe(bar.items[0]), (Lines{"32788 Run new task", "32789 Exit"}));
    EXPECT_EQ(Describe(bar.items[1]), (Lines{"32790 Always on top", "32856 Hide When Minimized"}));
    const MenuResourceItem& view = bar.items[2];
    EXPECT_EQ(Describe(view),
              (Lines{"32771 Refresh now     \tF5", "> Update speed", "---", "32791 Group by type",
                     "32792 Expand all", "32794 Collapse all"}));
    EXPECT_EQ(Describe(view.items.at(1)),
              (Lines{"32783 High", "32784 Normal", "32785 Low", "32786 Paused"}));
    EXPECT_EQ(Describe(bar.items[3]), (Lines{"32775 Kestrin Help\tF1", "32774 About Kestrin"}));
}

TEST(MenuResourceTest, ContextMenuPopupsAreAtTheirIndexes) {
    const MenuResourceItem& menu = MenuResource(kContextMenuId);
    EXPECT_EQ(Describe(menu), (Lines{"> ProcessesList", "> Performance", "> UsersList",
                                     "> DetailsList", "> ServicesList", "> PerformanceType",
                                     "> ProcListTaskItem", "> UserListProcItem"}));
    EXPECT_EQ(ContextPopup(kDetailsListPopup).text, "DetailsList");
    EXPECT_EQ(ContextPopup(kServicesListPopup).text, "ServicesList");
    EXPECT_EQ(HeaderPopup(kUsersHeaderPopup).text, "Users");
    EXPECT_EQ(HeaderPopup(kDetailsHeaderPopup).text, "details");
}

TEST(MenuResourceTest, RowPopups) {
    const MenuResourceItem& details = ContextPopup(kDetailsListPopup);
    EXPECT_EQ(Describe(details),
              (Lines{"32777 End Process", "32779 End Process Tree", "---", "> Set Priority",
                     "32865 Set Affinity...", "---", "32781 Open File Location",
                     "32867 Search Online", "32866 Properties", "32868 Go to Service(s)"}));
    EXPECT_EQ(Describe(details.items.at(3)),
              (Lines{"32859 Realtime", "32860 High", "32861 Above Normal", "32862 Normal",
                     "32863 Below Normal", "32864 Low"}));

    EXPECT_EQ(Describe(ContextPopup(kServicesListPopup)),
              (Lines{"32888 Start", "32889 Stop", "32890 Restart", "---", "32891 Open Services",
                     "32892 Search Online", "32893 Go to Details"}));

    const Lines processes = Describe(ContextPopup(kProcessesListPopup));
    ASSERT_EQ(processes.size(), 7u);
    EXPECT_EQ(processes[2], "> Resource Values");
    EXPECT_EQ(processes[3].substr(6), "Go to Details");
    EXPECT_EQ(processes[6].substr(6), "Properties");

    const Lines users = Describe(ContextPopup(kUsersListPopup));
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[1].substr(6), "Disconnect");
    EXPECT_EQ(users[2], "---");
    EXPECT_EQ(users[3].substr(6), "Manage User Accounts");
}

// Choices of a "Resource values" popup: three sub-popups on six consecutive ids.
void ExpectResourceValues(const MenuResourceItem& popup, unsigned firstId,
                          const std::string& networkValues) {
    ASSERT_EQ(Describe(popup), (Lines{"> Memory", "> Disk", "> Network"}));
    const auto id = [firstId](unsigned offset) { return std::to_string(firstId + offset); };
    EXPECT_EQ(Describe(popup.items[0]), (Lines{id(0) + " Percents", id(1) + " Values"}));
    EXPECT_EQ(Describe(popup.items[1]), (Lines{id(2) + " Percents", id(3) + " Values"}));
    EXPECT_EQ(Describe(popup.items[2]), (Lines{id(4) + " Percents", id(5) + " " + networkValues}));
}

TEST(MenuResourceTest, ResourceValuesPopups) {
    ExpectResourceValues(ContextPopup(kProcessesListPopup).items.at(2), 32875, "Valuse");
    ExpectResourceValues(HeaderPopup(kProcessesHeaderPopup).items.back(), 32825, "Values");
    ExpectResourceValues(HeaderPopup(kUsersHeaderPopup).items.back(), 32848, "Values");
}

TEST(MenuResourceTest, PerformancePopups) {
    const MenuResourceItem& panel = ContextPopup(kPerformancePopup);
    const Lines lines = Describe(panel);
    // The panel drops the first three entries off the CPU page.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{"> Change graph to", "32807 Show kernel times", "---"}));
    EXPECT_EQ(Describe(panel.items[0]),
              (Lines{"32804 Overall utilization", "32805 Logical processors", "32806 NUMA nodes"}));
    EXPECT_EQ(Lines(lines.begin() + 3, lines.end()),
              (Lines{"32795 Graph summary view", "> View", "32800 View network details",
                     "32799 Copy\tCtrl+C"}));
    EXPECT_EQ(Describe(panel.items.at(4)), (Lines{"32797 CPU", "32798 Memory"}));

    EXPECT_EQ(Describe(ContextPopup(kPerformanceTypePopup)),
              (Lines{"32885 Summary View", "32886 Hide Graphs", "32887 Copy\tCtrl+C"}));
}

// Column item p toggles column p + 1, so its text must name the header of that column.
TEST(MenuResourceTest, HeaderColumnItemsFollowListColumns) {
    const struct {
        unsigned popup;
        unsigned firstId;
        unsigned columns;
        unsigned firstHeaderString;  // header of column 0
    } cases[] = {
        {kProcessesHeaderPopup, 32810, 10, 135},
        {kUsersHeaderPopup, 32831, 8, 146},
    };
    for (const auto& c : cases) {
        const MenuResourceItem& popup = HeaderPopup(c.popup);
        ASSERT_EQ(popup.items.size(), c.columns + 2) << "popup " << c.popup;
        for (unsigned p = 0; p < c.columns; ++p) {
            const MenuResourceItem& item = popup.items[p];
            EXPECT_EQ(item.id, c.firstId + p);
            EXPECT_EQ(
                item.text.compare(LoadString(c.firstHeaderString + 1 + p), Qt::CaseInsensitive), 0)
                << item.text.toStdString();
        }
        EXPECT_TRUE(popup.items[c.columns].separator);
        EXPECT_EQ(popup.items[c.columns + 1].text, "Resource values");
    }
    EXPECT_EQ(HeaderPopup(kProcessesHeaderPopup).items[4].text, "Process name");
    EXPECT_EQ(HeaderPopup(kUsersHeaderPopup).items[2].text, "Client name");
    EXPECT_EQ(Describe(HeaderPopup(kDetailsHeaderPopup)),
              (Lines{"32854 Hide column", "32855 Select columns"}));
}

void CollectIds(const MenuResourceItem& popup, std::multiset<unsigned>& ids) {
    for (const MenuResourceItem& item : popup.items) {
        if (item.separator) {
            EXPECT_TRUE(item.text.isEmpty());
            EXPECT_EQ(item.id, 0u);
        } else if (item.IsPopup()) {
            EXPECT_FALSE(item.text.isEmpty());
            EXPECT_EQ(item.id, 0u) << item.text.toStdString();
            CollectIds(item, ids);
        } else {
            EXPECT_NE(item.id, 0u) << item.text.toStdString();
            EXPECT_FALSE(item.text.isEmpty()) << item.id;
            ids.insert(item.id);
        }
    }
}

// Commands are routed by id alone, so no id may stand for two items anywhere.
TEST(MenuResourceTest, CommandIdsAreUniqueAcrossMenus) {
    std::multiset<unsigned> ids;
    for (unsigned menu : {kMainMenuId, kContextMenuId, kHeaderMenuId}) {
        CollectIds(MenuResource(menu), ids);
    }
    for (unsigned id : ids) {
        EXPECT_EQ(ids.count(id), 1u) << "command " << id;
    }
    EXPECT_EQ(ids.count(cmd::kSystemAbout), 0u);
}

TEST(MenuResourceTest, UnknownMenuIsEmpty) {
    for (unsigned id : {0u, 128u, 139u, 141u}) {
        EXPECT_TRUE(MenuResource(id).items.empty()) << "menu " << id;
    }
}

class MenuBuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() != nullptr) {
            return;
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "mainwnd_tests";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }

    // Walks the built menu alongside its resource.
    static void ExpectMatches(const QWidget* menu, const MenuResourceItem& popup) {
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(popup.items.size()))
            << popup.text.toStdString();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const QAction* action = actions[i];
            const MenuResourceItem& item = popup.items[i];
            SCOPED_TRACE(popup.text.toStdString() + " entry " + std::to_string(i));
            EXPECT_EQ(action->isSeparator(), item.separator);
            if (item.IsPopup()) {
                ASSERT_NE(action->menu(), nullptr);
                EXPECT_EQ(action->menu()->title(), item.text);
                EXPECT_EQ(action->menu()->parent(), menu);
                ExpectMatches(action->menu(), item);
            } else if (!item.separator) {
                EXPECT_EQ(action->menu(), nullptr);
                EXPECT_EQ(action->text(), item.text);
                EXPECT_EQ(action->data().typeId(), QMetaType::UInt);
                EXPECT_EQ(action->data().toUInt(), item.id);
            }
        }
    }
};

TEST_F(MenuBuilderTest, MenuBarCarriesMainMenu) {
    QMenuBar bar;
    FillMenuBar(&bar, MenuResource(kMainMenuId));
    ExpectMatches(&bar, MenuResource(kMainMenuId));

    EXPECT_EQ(TextOf(FindMenuAction(&bar, 32790)), "Always on top");
    EXPECT_EQ(TextOf(FindMenuAction(&bar, cmd::kSpeedPaused)), "Paused");
    EXPECT_EQ(TextOf(FindMenuAction(&bar, cmd::kRefreshNow)), "Refresh now     \tF5");

    // Popups and separators carry no command, and a missing id finds nothing.
    EXPECT_EQ(FindMenuAction(&bar, 0), nullptr);
    EXPECT_EQ(FindMenuAction(&bar, cmd::kEndProcess), nullptr);
}

TEST_F(MenuBuilderTest, ContextPopupsMatchTheirResources) {
    QWidget owner;
    for (unsigned menu : {kContextMenuId, kHeaderMenuId}) {
        for (const MenuResourceItem& popup : MenuResource(menu).items) {
            std::unique_ptr<QMenu> built(BuildPopupMenu(popup, nullptr));
            EXPECT_EQ(built->title(), popup.text);
            ExpectMatches(built.get(), popup);
        }
    }
    QMenu* details = BuildPopupMenu(ContextPopup(kDetailsListPopup), &owner);
    EXPECT_EQ(details->parent(), &owner);
    EXPECT_EQ(TextOf(FindMenuAction(details, cmd::kPriorityBelowNormal)), "Below Normal");
}

}  // namespace
}  // namespace kestrin
