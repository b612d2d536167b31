#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "details/DetailsSort.h"
#include "platform/SysPaths.h"
#include "platform/WindowSnapshotter.h"
#include "procinfo/ProcessWatcher.h"
#include "ui/CTabView.h"

class QPushButton;

namespace kestrin {

class CVelListCtrl;
class ProcessActions;
class ProcessTable;
struct ProcessRecord;

// The Details tab. It owns the process table (one row per process), keeps it
// current through its worker, and samples the rows on screen at each tick.
class CDetailsView : public CTabView {
    Q_OBJECT
public:
    explicit CDetailsView(QWidget* parent = nullptr, platform::SysPaths paths = {});
    ~CDetailsView() override;

    void InitView() override;
    // Stops following starts and exits and joins the worker; the table stays.
    void StopWatching();
    void StoreColumnWidths(SettingsRecord& settings) const override;

    // Where process arrivals and departures are announced.
    void SetProcessesTarget(QObject* target) { m_pProcessesList = target; }
    void SetUsersView(QObject* view) { m_pUsersView = view; }

    ProcessTable* Table() const { return m_table; }
    CVelListCtrl* List() const { return m_list; }
    bool IsScanDone() const { return m_bScanDone.load(std::memory_order_acquire) != 0; }

    // CPU figure of a record since its previous sample, in percent of the
    // whole machine; `totalTime` receives its CPU time in 100-ns units.
    double GetProcessCpuUsage(ProcessRecord& record, double* totalTime = nullptr);

    // Samples one row and writes its visible cells; `gui` holds the row's window-system
    // object counts when those columns are shown.
    void RefreshRow(int row, const platform::GuiResources* gui = nullptr);

    // A click on a column's header: sorts by it, heaviest first for a load figure and
    // ascending otherwise; a second click on the same column reverses.
    void SortByColumn(int column);
    // Sorts by a column in a direction (DetailsSorter::kUnsorted: the rows keep their
    // order); kept in the settings.
    void SetSort(int column, bool descending);
    const DetailsSorter& Sorter() const { return m_sorter; }
    // A command of the row or header menu, acting on the selected row's process.
    void OnCommand(unsigned id);
    // The same for a process chosen earlier; null when none was.
    void OnCommand(unsigned id, ProcessRecord* record);
    ProcessActions* Actions() const { return m_actions; }
    QPushButton* EndProcessButton() const { return m_btnEndProcess; }

signals:
    // "Go to Service(s)": show the services whose main process this is.
    void servicesRequested(std::uint32_t pid);

protected:
    void OnRefresh() override;
    void resizeEvent(QResizeEvent* event) override;
    // The windows are pinged only while the list that shows their answers is on screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The list's keys: Delete ends the selected process, Shift+F10 opens its menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScanProcesses();
    void StartWatcher();
    void FillProcessRow(int row, const ProcessDetails& details);
    // The attributes that depend on the program the process runs.
    void ApplyImage(int row, const ProcessDetails& details);
    void OnProgramChanged(std::uint64_t serial);
    void RefillChangedPrograms();
    bool IsSpecial(std::uint32_t pid) const;
    void OnRowsFilled(std::vector<FilledRow>& rows);
    void OnScanDone();
    void OnStarted(std::vector<StartedProcess>& processes);
    void OnExited(const std::vector<std::uint32_t>& pids);
    // Processes that moved to another application unit are read again.
    void OnMoved(const std::vector<MovedProcess>& moved);
    void RemoveProcess(std::uint32_t pid);
    std::shared_ptr<ProcessRecord> MakeRecord(ProcessEntry& entry);
    int FindRowBySerial(std::uint64_t serial) const;
    void LayoutChildren();
    void ShowPopup(unsigned menuId, unsigned popup, const QPoint& globalPos);
    void OnSelectionChanged();
    void OnPriorityChanged(std::uint64_t serial);
    void OpenRowMenuFromKeyboard();
    // Moves the rows whose keys changed to their places, in one batch; the selected
    // row stays selected and, when it was in view, in view.
    void KeepSorted();
    // Samples the rows on screen that this tick has not sampled yet, before they are
    // painted.
    void FillExposedRows();
    // The rows on screen, [first, last]; false when there are none.
    bool RowsOnScreen(int& first, int& last) const;

    platform::SysPaths m_paths;
    ProcessTable* m_table;
    CVelListCtrl* m_list;
    QPushButton* m_btnEndProcess;
    ProcessActions* m_actions;
    int m_nProcessors;
    QObject* m_pProcessesList = nullptr;
    QObject* m_pUsersView = nullptr;
    std::atomic<int> m_bScanDone{0};
    std::optional<std::uint32_t> m_systemPid;
    QString m_serviceHostPath;
    std::uint64_t m_nextSerial = 1;
    platform::WindowSnapshotter m_windows;
    std::vector<std::uint32_t> m_unanswering;  // processes with a window that does not answer
    // Refresh ticks so far: open handles are counted again only every few of them.
    std::uint64_t m_nRefreshTicks = 0;
    bool m_bReordering = false;  // a sort is moving rows: exposed ones wait for the tick
    std::vector<std::uint32_t> m_visiblePids;  // reused by every tick
    DetailsSorter m_sorter;
    std::vector<int> m_order;  // reused by every sort
    std::unique_ptr<ProcessWatcher> m_watcher;
};

}  // namespace kestrin
