#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ProcessNetwork.h"
#include "platform/SysPaths.h"
#include "platform/WindowSnapshotter.h"
#include "processes/AppUnitGroups.h"
#include "processes/HeaderTotals.h"
#include "processes/NetworkTotal.h"
#include "processes/PassThread.h"
#include "processes/ProcessPasses.h"
#include "processes/ProcessWindows.h"
#include "procinfo/ResourceShares.h"
#include "ui/CTabView.h"
#include "ui/RowData.h"

class QMenu;
class QPushButton;

namespace kestrin::platform {
class PackageOwners;
}

namespace kestrin {

class CCoolListCtrl;
class CoolListModel;
class ProcessActions;
struct DiskTimeCounter;
struct ProcessRecord;
class ProcessTable;

// The Processes tab: every process but the idle one, grouped into apps, background
// processes and system processes, apps opening into their windows, with heat-shaded
// CPU, memory, disk and network cells and the totals in the header. Rows are built
// from the Details view's process table; worker passes read the slow attributes and
// hand them back to the user-interface thread, which alone changes rows.
class CProcessesView : public CTabView {
    Q_OBJECT
public:
    explicit CProcessesView(QWidget* parent = nullptr, platform::SysPaths paths = {});
    ~CProcessesView() override;

    // The live process table the rows are built from.
    // Its records' programs, read again after an exec, are followed here.
    void SetProcessTable(ProcessTable* table);
    void SetDiskCounter(DiskTimeCounter* counter) { m_pDiskCounter = counter; }

    void InitView() override;
    void StoreColumnWidths(SettingsRecord& settings) const override;
    // Places the children, including the main window's toggle button, which
    // shares the bottom strip of every view.
    void LayoutChildren();

    CCoolListCtrl* List() const { return m_list; }
    bool IsReady() const { return m_bReady.load(std::memory_order_acquire) != 0; }
    // Builds the rows of the table's processes now, on this thread, when none are
    // built yet: before the window is first shown, so that its first paint has them.
    void BuildFirstRows();
    // A rebuild or full refresh is running or waiting.
    bool PassPending() const { return m_bPassRunning || m_bRebuildWanted || m_bRefreshWanted; }

    // Row operations, on the rows of the list.
    RowData* AddProcessRow(ProcessRecord* record, int position, bool quick);
    void AddGroupRows();
    int ExpandRow(int row, bool redraw);
    void CollapseRow(int row, bool redraw);
    int ReclassifyRow(int row, RowData* data);
    bool WindowsChanged(const WindowList& windows);
    // Sorts with the current column and direction.
    void SortRows();
    // A click on a column header.
    void OnHeaderClick(int column);
    // Opens every process row that has windows to show, or closes every open one.
    void ExpandAll();
    void CollapseAll();
    // Shows the processes in their three groups under headers, or as one list, and
    // keeps the choice in the settings.
    void SetGroupByType(bool grouped);
    // "Resource values": the Memory, Disk or Network column (a ResourceShareBit) shows
    // each process's share of the machine, or its own figure; kept in the settings.
    void SetResourceShares(std::uint8_t bit, bool share);
    // A command of the view's menus.
    void OnCommand(unsigned id);
    // A command of the row menus for the process (and window) chosen when it opened.
    void OnRowCommand(unsigned id, const std::shared_ptr<ProcessRecord>& record,
                      std::uint32_t window);
    // "End task" on the selected row: its process, or for a window row that window.
    void EndSelected();
    ProcessActions* Actions() const { return m_actions; }
    QPushButton* EndTaskButton() const { return m_btnEndTask; }

    int m_nAppCount = 0;
    int m_nBackgroundCount = 0;
    int m_nWindowsCount = 0;
    int m_nSortColumn = 0;
    std::uint8_t m_bSortDescending = 0;
    QString m_strWindowSnapshot;

signals:
    // "Go to Details": show this process in the Details tab.
    void processRequested(std::uint32_t pid);

protected:
    void OnRefresh() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The windows are pinged only while the list that shows their answers is on screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The list's keys: Delete ends, Shift+F10 opens the row menu, Right/+ and Left/-
    // open and close the selected row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowData* AddRow(ProcessRecord* record, int position, bool quick, bool counted);
    CoolListModel::Row MakeProcessRow(ProcessRecord* record, bool quick);
    void CountRow(std::uint8_t processType, int change);
    void RefreshRow(int row, bool onScreen, bool reclassify, std::uint64_t now, bool networkShown);
    void SampleRow(int row, ProcessRecord& record, std::uint64_t now, bool networkShown);
    void ReadMachineFigures();
    // A resource cell (memory, disk or network) of a process in the chosen form.
    QString ResourceCellText(int column, const ProcessRecord& record) const;
    QString ResourceCellText(int column, const AppFigures& figures) const;
    // The processes of one application unit share one row, led by one of them; the
    // others are its child rows while it is open. Rebuilt from the rows after every
    // change of processes or units, so it never names a process that has gone.
    void RegroupUnits();
    // The other processes of an application row (null when it stands alone).
    const std::vector<ProcessRecord*>* UnitMembers(const ProcessRecord* leader) const;
    // Reads a process's figures once a tick, whichever row asks; true when the
    // private working set was read again.
    bool SampleOnce(ProcessRecord& record, std::uint64_t now, bool networkShown);
    // The CPU and resource cells of an application row: its processes' sums.
    // Also keeps them on the leader's record, which the rows sort by.
    void WriteAppCells(int row, ProcessRecord& leader);
    // Adds the child rows of an application's other processes below its row.
    int AddMemberRows(int row, RowData* parent);
    // The record a command on the row acts on: a child row's own process.
    static ProcessRecord* ActingRecord(const RowData* data);
    // The Disk or Network cell of a process not sampled yet.
    QString IdleCellText(int column) const;
    // The Status cell of a process row: empty while it runs and answers.
    QString StatusCellText(const ProcessRecord& record) const;
    void WriteTotals();
    void SetTotal(int column, const QString& text);
    void RekeyGroupRows();
    // Writes each group header's count, which always equals the rows of its group.
    void UpdateGroupHeaders();
    std::uint8_t HeadedGroup(const RowData& header) const;
    // The Name cell of a process row from its record and window count.
    void SetRowName(int row, const RowData& data);
    void DeleteGroupRows();
    void ToggleColumn(int column);
    void ShowRowMenu(const QPoint& globalPos);
    void ExplainUnsupportedWindowCommands(QMenu* popup) const;
    void ShowHeaderMenu(const QPoint& globalPos);
    // Starts and ends are queued and applied together once the event queue
    // holds no more of them: a storm costs one pass over the rows per batch.
    void QueueProcessChange(std::shared_ptr<ProcessRecord> record, bool created);
    void ApplyProcessChanges();
    void DeleteProcessRows(const std::vector<const ProcessRecord*>& ended);
    void InsertProcessRowSorted(ProcessRecord* record);
    void OnToggleExpand();
    // Opens (true) or closes the selected row, as its glyph does.
    void ExpandSelected(bool open);
    void SetUpActionKeys();
    void OnSelectionChanged();
    std::shared_ptr<ProcessRecord> SharedRecord(const ProcessRecord* record) const;
    // The process started another program: its row takes the new name, icon, texts
    // and group.
    void OnRecordRefilled(const std::shared_ptr<ProcessRecord>& record);

    void RequestRebuild();
    void RequestRefresh();
    void StartNextPass();
    void StartRebuild();
    // Copies of every record but the idle one's, for a pass.
    std::vector<PassProcess> PassProcesses() const;
    void StartRefresh();
    void OnRebuilt(std::vector<CoolListModel::Row> rows);
    void OnRefreshed(std::vector<RefreshedProcess> results,
                     std::shared_ptr<const platform::PackageOwners> owners);

    platform::SysPaths m_paths;
    CCoolListCtrl* m_list;
    CoolListModel* m_model;
    QPushButton* m_btnEndTask;
    ProcessActions* m_actions;
    ProcessTable* m_pTable = nullptr;
    DiskTimeCounter* m_pDiskCounter = nullptr;
    std::atomic<int> m_bReady{0};
    std::uint64_t m_nTicks = 0;  // refresh ticks, for the reads spread over several
    int m_nProcessors;
    bool m_bDeferSort = false;
    struct ProcessChange {
        std::shared_ptr<ProcessRecord> record;  // kept alive until applied
        bool created;
    };
    std::vector<ProcessChange> m_pendingChanges;
    std::unordered_map<const ProcessRecord*, std::vector<ProcessRecord*>> m_members;

    platform::WindowSnapshotter m_windows;
    WindowList m_windowList;  // the latest snapshot
    platform::ProcessNetworkMeter m_network;
    NetworkTotal m_networkTotal;
    HeaderFigures m_figures;  // of the last tick
    MachineTotals m_machine;
    std::shared_ptr<const platform::PackageOwners> m_owners;

    PassThread m_pass;
    bool m_bPassRunning = false;
    bool m_bRebuildWanted = false;
    bool m_bRefreshWanted = false;
};

}  // namespace kestrin
