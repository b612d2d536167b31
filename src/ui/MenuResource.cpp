/*
 * Builds the three menu resources in memory as MenuResourceItem trees from the small Command,
 * Separator and Popup helpers, and hands them out through MenuResource. Each tree is built on its
 * first request and lives until the program ends. Positions are part of the contract: the
 * ContextPopup and HeaderPopup indexes select the top-level popups here. In the header popups, an
 * item's place decides which list column it toggles. Texts are UTF-8 literals, and a tab splits a
 * label from its shortcut text.
 */
#include "ui/MenuResource.h"

#include <iterator>
#include <utility>

namespace kestrin {
namespace {

// A command keeps an empty items vector, so IsPopup reports false for it.
MenuResourceItem Command(unsigned id, const char* text) {
    MenuResourceItem item;
    item.id = id;
    item.text = QString::fromUtf8(text);
    return item;
}

// A separator has id 0 and no text; only its flag matters to the builder.
MenuResourceItem Separator() {
    MenuResourceItem item;
    item.separator = true;
    return item;
}

// IsPopup is true only when items is non-empty, so each popup built here is given at least one
// entry.
MenuResourceItem Popup(const char* text, std::vector<MenuResourceItem> items) {
    MenuResourceItem item;
    item.text = QString::fromUtf8(text);
    item.items = std::move(items);
    return item;
}

// "Resource values" choices: Memory, Disk and Network, each as percents or values, on six
// consecutive ids. The row menus spell the last one "Valuse"; the texts are kept as shipped.
MenuResourceItem ResourceValues(const char* caption, unsigned firstId,
                                const char* networkValuesText) {
    // The six ids follow a fixed offset pattern: even offsets are Percents and odd offsets are
    // Values. For example, firstId 32875 gives Memory 32875/32876, Disk 32877/32878 and Network
    // 32879/32880.
    return Popup(
        caption,
        {
            Popup("Memory", {Command(firstId, "Percents"), Command(firstId + 1, "Values")}),
            Popup("Disk", {Command(firstId + 2, "Percents"), Command(firstId + 3, "Values")}),
            Popup("Network",
                  {Command(firstId + 4, "Percents"), Command(firstId + 5, networkValuesText)}),
        });
}

MenuResourceItem ViewPopup() {
    return Popup(
        "&View",
        {Command(cmd::kRefreshNow, "Refresh now     \tF5"),
         Popup("Update speed",
               {Command(cmd::kSpeedHigh, "High"), Command(cmd::kSpeedNormal, "Normal"),
                Command(cmd::kSpeedLow, "Low"), Command(cmd::kSpeedPaused, "Paused")}),
         Separator(), Command(cmd::kGroupByType, "Group by type"),
         Command(cmd::kExpandAll, "Expand all"), Command(cmd::kCollapseAll, "Collapse all")});
}

// The root's empty text is never shown; only its items become menu bar entries through
// FillMenuBar.
MenuResourceItem MainMenu() {
    return Popup(
        "",
        {Popup("&File", {Command(cmd::kRunNewTask, "Run new task"), Command(cmd::kExit, "Exit")}),
         Popup("&Options", {Command(cmd::kAlwaysOnTop, "Always on top"),
                            Command(cmd::kHideWhenMinimized, "Hide When Minimized")}),
         ViewPopup(),
         Popup("&Help", {Command(cmd::kHelpTopics, "Kestrin Help\tF1"),
                         Command(cmd::kAboutTaskManager, "About Kestrin")})});
}

MenuResourceItem ProcessesListPopup() {
    return Popup("ProcessesList",
                 {Command(cmd::kProcessExpand, "Expand"), Command(cmd::kProcessEndTask, "End task"),
                  ResourceValues("Resource Values", cmd::kProcessResourceValuesFirst, "Valuse"),
                  Command(cmd::kProcessGoToDetails, "Go to Details"),
                  Command(cmd::kProcessOpenFileLocation, "Open File Location"),
                  Command(cmd::kProcessSearchOnline, "Search Online"),
                  Command(cmd::kProcessProperties, "Properties")});
}

// The first three entries are CPU-only; the panel removes them on other pages.
MenuResourceItem PerformancePopup() {
    return Popup(
        "Performance",
        {Popup("Change graph to", {Command(cmd::kOverallUtilization, "Overall utilization"),
                                   Command(cmd::kLogicalProcessors, "Logical processors"),
                                   Command(cmd::kNumaNodes, "NUMA nodes")}),
         Command(cmd::kShowKernelTimes, "Show kernel times"), Separator(),
         Command(cmd::kGraphSummaryView, "Graph summary view"),
         Popup("View", {Command(cmd::kViewCpu, "CPU"), Command(cmd::kViewMemory, "Memory")}),
         Command(cmd::kViewNetworkDetails, "View network details"),
         Command(cmd::kPerformanceCopy, "Copy\tCtrl+C")});
}

MenuResourceItem UsersListPopup() {
    return Popup("UsersList",
                 {Command(cmd::kUserExpand, "Expand"), Command(cmd::kUserDisconnect, "Disconnect"),
                  Separator(), Command(cmd::kManageUserAccounts, "Manage User Accounts")});
}

MenuResourceItem DetailsListPopup() {
    return Popup(
        "DetailsList",
        {Command(cmd::kEndProcess, "End Process"),
         Command(cmd::kEndProcessTree, "End Process Tree"), Separator(),
         Popup("Set Priority",
               {Command(cmd::kPriorityRealtime, "Realtime"), Command(cmd::kPriorityHigh, "High"),
                Command(cmd::kPriorityAboveNormal, "Above Normal"),
                Command(cmd::kPriorityNormal, "Normal"),
                Command(cmd::kPriorityBelowNormal, "Below Normal"),
                Command(cmd::kPriorityLow, "Low")}),
         Command(cmd::kSetAffinity, "Set Affinity..."), Separator(),
         Command(cmd::kOpenFileLocation, "Open File Location"),
         Command(cmd::kSearchOnline, "Search Online"), Command(cmd::kProperties, "Properties"),
         Command(cmd::kGoToServices, "Go to Service(s)")});
}

MenuResourceItem ServicesListPopup() {
    return Popup("ServicesList",
                 {Command(cmd::kServiceStart, "Start"), Command(cmd::kServiceStop, "Stop"),
                  Command(cmd::kServiceRestart, "Restart"), Separator(),
                  Command(cmd::kOpenServices, "Open Services"),
                  Command(cmd::kServiceSearchOnline, "Search Online"),
                  Command(cmd::kServiceGoToDetails, "Go to Details")});
}

MenuResourceItem PerformanceTypePopup() {
    return Popup("PerformanceType", {Command(cmd::kSummaryView, "Summary View"),
                                     Command(cmd::kHideGraphs, "Hide Graphs"),
                                     Command(cmd::kPerformanceTypeCopy, "Copy\tCtrl+C")});
}

MenuResourceItem ProcListTaskItemPopup() {
    return Popup(
        "ProcListTaskItem",
        {Command(cmd::kTaskSwitchTo, "Switch To"),
         Command(cmd::kTaskBringToFront, "Bring To Front"), Command(cmd::kTaskMinimize, "Minimize"),
         Command(cmd::kTaskMaximize, "Maximize"), Command(cmd::kTaskEndTask, "End task")});
}

MenuResourceItem UserListProcItemPopup() {
    return Popup("UserListProcItem",
                 {Command(cmd::kUserProcessEndTask, "End task"),
                  ResourceValues("Resource Values", cmd::kUserProcessResourceValuesFirst, "Valuse"),
                  Command(cmd::kUserProcessGoToDetails, "Go to Details"),
                  Command(cmd::kUserProcessOpenFileLocation, "Open File Location"),
                  Command(cmd::kUserProcessSearchOnline, "Search Online"),
                  Command(cmd::kUserProcessProperties, "Properties")});
}

// Popup order matters: the views open these by index (see ContextPopup).
MenuResourceItem ContextMenus() {
    // Index 0 is ProcessesList and index 7 is UserListProcItem, matching ContextPopup value by
    // value.
    return Popup("", {ProcessesListPopup(), PerformancePopup(), UsersListPopup(),
                      DetailsListPopup(), ServicesListPopup(), PerformanceTypePopup(),
                      ProcListTaskItemPopup(), UserListProcItemPopup()});
}

// Column item p toggles list column p + 1, so the order follows the list's columns.
MenuResourceItem ProcessesHeaderPopup() {
    // The names follow list columns 1 to 10. The static_assert ties their count to the id range
    // 32810 to 32819, so a name added without widening the range fails to compile.
    constexpr const char* kColumns[] = {"Type",         "Status",       "Publisher", "PID",
                                        "Process name", "Command line", "CPU",       "Memory",
                                        "Disk",         "Network"};
    static_assert(std::size(kColumns) == cmd::kProcessColumnLast - cmd::kProcessColumnFirst + 1);
    std::vector<MenuResourceItem> items;
    unsigned id = cmd::kProcessColumnFirst;
    for (const char* text : kColumns) {
        // Incrementing the id gives consecutive ids, from Type at 32810 through Network at 32819.
        items.push_back(Command(id++, text));
    }
    items.push_back(Separator());
    items.push_back(
        ResourceValues("Resource values", cmd::kProcessHeaderResourceValuesFirst, "Values"));
    return Popup("processes", std::move(items));
}

MenuResourceItem UsersHeaderPopup() {
    // Eight names on ids 32831 to 32838, in the order of the users list's columns 1 to 8.
    constexpr const char* kColumns[] = {"ID",  "Session", "Client name", "Status",
                                        "CPU", "Memory",  "Disk",        "Network"};
    static_assert(std::size(kColumns) == cmd::kUserColumnLast - cmd::kUserColumnFirst + 1);
    std::vector<MenuResourceItem> items;
    unsigned id = cmd::kUserColumnFirst;
    for (const char* text : kColumns) {
        items.push_back(Command(id++, text));
    }
    items.push_back(Separator());
    items.push_back(
        ResourceValues("Resource values", cmd::kUserHeaderResourceValuesFirst, "Values"));
    return Popup("Users", std::move(items));
}

MenuResourceItem HeaderMenus() {
    // The order matches HeaderPopup: processes at 0, Users at 1 and details at 2.
    return Popup("", {ProcessesHeaderPopup(), UsersHeaderPopup(),
                      Popup("details", {Command(cmd::kHideColumn, "Hide column"),
                                        Command(cmd::kSelectColumns, "Select columns")})});
}

}  // namespace

const MenuResourceItem& MenuResource(unsigned menuId) {
    // Function-local statics are initialized once, on the first call, even if the first calls are
    // concurrent. The returned references stay valid for the rest of the program.
    static const MenuResourceItem kMain = MainMenu();
    static const MenuResourceItem kContext = ContextMenus();
    static const MenuResourceItem kHeader = HeaderMenus();
    // An unknown id gets this item with no entries, so any index into its items is out of range.
    // BuildHeaderColumnMenu's size check turns that into nullptr.
    static const MenuResourceItem kNone;
    switch (menuId) {
        case kMainMenuId:
            return kMain;
        case kContextMenuId:
            return kContext;
        case kHeaderMenuId:
            return kHeader;
        default:
            return kNone;
    }
}

}  // namespace kestrin
