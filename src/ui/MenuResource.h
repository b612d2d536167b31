#pragma once

#include <QString>
#include <vector>

namespace kestrin {

// One entry of a menu resource: a command (id and text), a separator, or a popup whose
// entries are in `items`. A popup has id 0; its text is the caption shown for it (for the
// top-level popups of the context-menu resources, the popup's name).
struct MenuResourceItem {
    unsigned id = 0;
    QString text;
    bool separator = false;
    std::vector<MenuResourceItem> items;

    bool IsPopup() const { return !items.empty(); }
};

// Menu resource ids.
inline constexpr unsigned kMainMenuId = 129;
inline constexpr unsigned kContextMenuId = 138;
inline constexpr unsigned kHeaderMenuId = 140;

// Top-level popups of menu 138, by index.
enum ContextPopup : unsigned {
    kProcessesListPopup = 0,
    kPerformancePopup = 1,
    kUsersListPopup = 2,
    kDetailsListPopup = 3,
    kServicesListPopup = 4,
    kPerformanceTypePopup = 5,
    kProcListTaskItemPopup = 6,
    kUserListProcItemPopup = 7,
};

// Top-level popups of menu 140 (column-header menus), by index.
enum HeaderPopup : unsigned {
    kProcessesHeaderPopup = 0,
    kUsersHeaderPopup = 1,
    kDetailsHeaderPopup = 2,
};

// Command ids carried by the menu items.
namespace cmd {
// Item appended to the window's system menu (not part of a menu resource).
inline constexpr unsigned kSystemAbout = 16;

// Menu 129.
inline constexpr unsigned kRefreshNow = 32771;
inline constexpr unsigned kAboutTaskManager = 32774;
inline constexpr unsigned kHelpTopics = 32775;
inline constexpr unsigned kSpeedHigh = 32783;
inline constexpr unsigned kSpeedNormal = 32784;
inline constexpr unsigned kSpeedLow = 32785;
inline constexpr unsigned kSpeedPaused = 32786;
inline constexpr unsigned kRunNewTask = 32788;
inline constexpr unsigned kExit = 32789;
inline constexpr unsigned kAlwaysOnTop = 32790;
inline constexpr unsigned kGroupByType = 32791;
inline constexpr unsigned kExpandAll = 32792;
inline constexpr unsigned kCollapseAll = 32794;
inline constexpr unsigned kHideWhenMinimized = 32856;

// Menu 138, "ProcessesList".
inline constexpr unsigned kProcessExpand = 32900;
inline constexpr unsigned kProcessEndTask = 32901;
inline constexpr unsigned kProcessResourceValuesFirst = 32875;  // six ids, to 32880
inline constexpr unsigned kProcessGoToDetails = 32902;
inline constexpr unsigned kProcessOpenFileLocation = 32903;
inline constexpr unsigned kProcessSearchOnline = 32904;
inline constexpr unsigned kProcessProperties = 32905;

// Menu 138, "Performance" and "PerformanceType".
inline constexpr unsigned kGraphSummaryView = 32795;
inline constexpr unsigned kViewCpu = 32797;
inline constexpr unsigned kViewMemory = 32798;
inline constexpr unsigned kPerformanceCopy = 32799;
inline constexpr unsigned kViewNetworkDetails = 32800;
inline constexpr unsigned kOverallUtilization = 32804;
inline constexpr unsigned kLogicalProcessors = 32805;
inline constexpr unsigned kNumaNodes = 32806;
inline constexpr unsigned kShowKernelTimes = 32807;
inline constexpr unsigned kSummaryView = 32885;
inline constexpr unsigned kHideGraphs = 32886;
inline constexpr unsigned kPerformanceTypeCopy = 32887;
// The View submenu's entries for the pages after Memory: disks, then adapters.
inline constexpr unsigned kViewItemFirst = 33100;
inline constexpr unsigned kViewItemCount = 64;

// Menu 138, "UsersList".
inline constexpr unsigned kUserExpand = 32906;
inline constexpr unsigned kUserDisconnect = 32907;
inline constexpr unsigned kManageUserAccounts = 32908;

// Menu 138, "DetailsList".
inline constexpr unsigned kEndProcess = 32777;
inline constexpr unsigned kEndProcessTree = 32779;
inline constexpr unsigned kOpenFileLocation = 32781;
inline constexpr unsigned kPriorityRealtime = 32859;
inline constexpr unsigned kPriorityHigh = 32860;
inline constexpr unsigned kPriorityAboveNormal = 32861;
inline constexpr unsigned kPriorityNormal = 32862;
inline constexpr unsigned kPriorityBelowNormal = 32863;
inline constexpr unsigned kPriorityLow = 32864;
inline constexpr unsigned kSetAffinity = 32865;
inline constexpr unsigned kProperties = 32866;
inline constexpr unsigned kSearchOnline = 32867;
inline constexpr unsigned kGoToServices = 32868;

// Menu 138, "ServicesList".
inline constexpr unsigned kServiceStart = 32888;
inline constexpr unsigned kServiceStop = 32889;
inline constexpr unsigned kServiceRestart = 32890;
inline constexpr unsigned kOpenServices = 32891;
inline constexpr unsigned kServiceSearchOnline = 32892;
inline constexpr unsigned kServiceGoToDetails = 32893;

// Menu 138, "ProcListTaskItem" (never shown).
inline constexpr unsigned kTaskSwitchTo = 32909;
inline constexpr unsigned kTaskBringToFront = 32910;
inline constexpr unsigned kTaskMinimize = 32911;
inline constexpr unsigned kTaskMaximize = 32912;
inline constexpr unsigned kTaskEndTask = 32913;

// Menu 138, "UserListProcItem" (never shown).
inline constexpr unsigned kUserProcessEndTask = 32914;
inline constexpr unsigned kUserProcessResourceValuesFirst = 32915;  // six ids, to 32920
inline constexpr unsigned kUserProcessGoToDetails = 32921;
inline constexpr unsigned kUserProcessOpenFileLocation = 32922;
inline constexpr unsigned kUserProcessSearchOnline = 32923;
inline constexpr unsigned kUserProcessProperties = 32924;

// Menu 140, column show/hide items: item p toggles list column p + 1.
inline constexpr unsigned kProcessColumnFirst = 32810;  // "Type", to 32819 "Network"
inline constexpr unsigned kProcessColumnLast = 32819;
inline constexpr unsigned kProcessHeaderResourceValuesFirst = 32825;  // six ids, to 32830
inline constexpr unsigned kUserColumnFirst = 32831;                   // "ID", to 32838 "Network"
inline constexpr unsigned kUserColumnLast = 32838;
inline constexpr unsigned kUserHeaderResourceValuesFirst = 32848;  // six ids, to 32853
inline constexpr unsigned kHideColumn = 32854;
inline constexpr unsigned kSelectColumns = 32855;
}  // namespace cmd

// The menu resource `menuId` (129, 138 or 140); its `items` are the top-level popups in
// order. An unknown id yields an item without entries.
const MenuResourceItem& MenuResource(unsigned menuId);

}  // namespace kestrin
