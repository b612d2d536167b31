#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "performance/DeviceMonitors.h"
#include "performance/MemoryFigures.h"
#include "performance/PerformanceItem.h"
#include "platform/CpuTimes.h"
#include "platform/MemoryStatus.h"
#include "platform/NetworkLinks.h"
#include "platform/PhysicalDisks.h"
#include "platform/SysPaths.h"

class QMenu;

namespace kestrin {

class CInfoBox;
class CMemCompBox;
class CPItemList;
class CWaveBox;
class CpuMonitor;
class CSummaryWindow;
class CNetworkDetailsDlg;

// The right-hand panel of the Performance tab: one page per resource (a
// title, graphs with captions and an info box), the per-tick sampling of
// every page whatever is shown, the page layout and the context menus. The
// page scrolls when the panel is smaller than the page's least size.
class CPerformanceBox : public QScrollArea {
    Q_OBJECT
public:
    // Controls of the panel, by the ids the pages refer to.
    enum ControlId {
        IDC_TITLE = 1006,
        IDC_CAPTION = 1007,
        IDC_GRAPH_MAX = 1008,
        IDC_SUBTITLE = 1009,
        IDC_ITEM_LIST = 1010,
        IDC_TIME_SPAN = 1011,
        IDC_GRAPH_MIN = 1012,
        IDC_CAPTION2 = 1013,
        IDC_MAX2 = 1014,
        IDC_TIME_SPAN2 = 1015,
        IDC_MIN2 = 1016,
    };

    explicit CPerformanceBox(QWidget* parent = nullptr);
    ~CPerformanceBox() override;

    // Creates every page once; the CPU page is shown afterwards.
    void BuildPages();
    // Places the controls of a page; -1 is the selected item.
    void LayoutPage(int index);
    // One refresh tick of every page.
    void Sample();
    // "Refresh now": the memory row and the shown page's texts again, without a
    // sample for the graphs, which get one per tick.
    void RefreshNow();
    void OnCommand(unsigned id);
    // The panel's context menu for the selected page, or null without one.
    std::unique_ptr<QMenu> CreatePanelMenu(bool overCpuGraph);
    std::unique_ptr<QMenu> CreateListMenu();
    // Text of the time spans under the graphs, after a change of update speed.
    void SetTimeSpanText(const QString& text);
    // Where the disk and network pages read the system; before the set-up only.
    void SetSysPaths(platform::SysPaths paths);
    // Where the ticks take the time from, in ms of a monotonic clock.
    void SetClock(std::function<std::uint64_t()> nowMs) { m_clockMs = std::move(nowMs); }

    // The disks and adapters found by one look at the machine.
    struct DeviceSet {
        std::vector<platform::PhysicalDisk> disks;
        std::vector<platform::NetworkAdapter> adapters;
        std::uint64_t diskSignature = 0;          // of the block devices, taken first
        std::vector<std::string> interfaceNames;  // every interface, taken first
    };
    static DeviceSet DiscoverDevices(const platform::SysPaths& paths);
    // Gives every disk and adapter of the set a page, in place of the ones gone.
    void ApplyDevices(DeviceSet devices);

    QLabel* Control(int id) const;
    CPItemList* ItemList() const { return m_list; }
    // The scrolled page that holds the controls.
    QWidget* Page() const { return m_page; }
    // The page's area, in page coordinates: at least the least page size.
    QRect ClientRect() const;
    // "Copy": the selected page's facts as text on the clipboard.
    void CopyPage();
    // "Graph summary view" (the selected page's graph) or "Summary view" (the item list
    // with its mini graphs) alone in a small window, in place of the main window.
    void ShowSummary(bool graphOnly);
    CSummaryWindow* Summary() const;
    // "View network details": every adapter's rates and addresses in a table that
    // follows the ticks while it is open.
    void ShowNetworkDetails();
    CNetworkDetailsDlg* NetworkDetails() const;

    QString m_strCpuName;
    CPItemList* m_list;
    CInfoBox* m_pCpuInfo = nullptr;
    CInfoBox* m_pMemInfo = nullptr;
    CWaveBox* m_pCpuGraph = nullptr;
    CWaveBox* m_pCpuGridGraph = nullptr;
    CWaveBox* m_pNumaGraph = nullptr;  // one cell per NUMA node ("NUMA nodes")
    CWaveBox* m_pMemGraph = nullptr;
    CMemCompBox* m_pMemComp = nullptr;
    std::int32_t m_nProcessors = 0;
    platform::MemoryStatus m_perfInfo;

    static constexpr int kPageWidth = 420;
    static constexpr int kPageHeight = 400;

signals:
    void refreshed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The texts of the selected item's page, and the list's repaint.
    void RefreshSelectedPage();
    void CreateControls();
    QLabel* AddControl(int id, const QString& text, QRect dialogUnits, Qt::Alignment align);
    void Place(QWidget* widget, const QRect& client);
    // Widens the page when the shown info box needs more room than it has.
    void FitPageToInfo();
    void SetTitle(const QString& text);
    // The page's description beside the title, whole or cut to its room.
    void SetSubtitle(const QString& text);
    void ShowSubtitle();

    void ReadCpuIdentity();
    void BuildCpuInfo();
    void BuildMemoryInfo();
    void BuildCpuGraphs();
    int AddItem(const QString& title, std::unique_ptr<PerformanceItem> record);
    void InsertCpuItem();
    void InsertMemoryItem();
    void RefreshCpuPage();
    void RefreshMemoryPage(bool withModules);

    void SampleMemory();
    void SampleDevices(std::vector<double>& values, std::vector<double>& seconds,
                       std::vector<double>& rates);
    void SampleDisk(int index, PerformanceItem& record, const DiskFigures& figures, double& value,
                    double& read, double& write);
    void SampleAdapter(int index, PerformanceItem& record, const NetworkFigures& figures,
                       double& received, double& sent);
    void UpdateDiskInfo(PerformanceItem& record, const DiskFigures& figures);
    void UpdateNetworkInfo(PerformanceItem& record, const NetworkFigures& figures);
    // Picks the rate graph's scale from the rates on it and redraws them against it.
    void ScaleDiskRate(PerformanceItem& record);
    void ScaleNetworkRate(PerformanceItem& record);
    std::unique_ptr<PerformanceItem> CreateDiskPage(const platform::PhysicalDisk& disk);
    std::unique_ptr<PerformanceItem> CreateNetworkPage(const platform::NetworkAdapter& adapter);
    void SetDiskFacts(int index, PerformanceItem& record, const platform::PhysicalDisk& disk);
    void SetAdapterFacts(int index, PerformanceItem& record,
                         const platform::NetworkAdapter& adapter);
    void NumberDevices(DeviceSet& devices);
    void RemoveItem(int index);
    // Looks at the machine again off this thread when its devices changed.
    void StartDiscovery();
    bool DevicesChanged() const;
    void SampleCpu();
    void AdvanceGraphs(const std::vector<double>& values, const std::vector<double>& seconds,
                       const std::vector<double>& rates);

    void OnSelectionChanged();
    void OnListContextMenu(const QPoint& pos);
    void SetCpuGraphMode(std::uint8_t mode);
    // The CPU page's graph in a mode: 0 overall, 1 per processor, 2 per NUMA node.
    CWaveBox* CpuGraph(std::uint8_t mode) const;
    // Each node's newest shares: the mean of its processors' in the per-processor graph.
    void SampleNumaNodes();
    void ShowMenu(QMenu* menu, const QPoint& globalPos);
    void StartSetupThread();

    QWidget* m_page;
    std::map<int, QLabel*> m_controls;
    std::vector<std::unique_ptr<PerformanceItem>> m_items;
    std::unique_ptr<CpuMonitor> m_cpu;
    MemoryFigures m_memFigures;
    std::vector<std::vector<int>> m_numaNodes;  // the processors of each node
    QPointer<CSummaryWindow> m_summary;
    QPointer<CNetworkDetailsDlg> m_networkDetails;
    float m_fMemoryFraction = 0.0f;
    std::optional<platform::TaskCounts> m_taskCounts;
    QString m_strMaxSpeed;
    QString m_strSubtitle;  // whole, as Copy gives it
    QString m_strVirtualization;
    std::thread m_setupThread;
    bool m_bSetupStarted = false;
    bool m_bDiscovering = false;
    platform::SysPaths m_paths;
    std::function<std::uint64_t()> m_clockMs;
    DiskMonitor m_diskMonitor;
    NetworkMonitor m_netMonitor;
    // What the pages were built from: a change means another look.
    std::uint64_t m_diskSignature = 0;
    std::vector<std::string> m_interfaceNames;
    // Every disk and adapter seen this session: a disk's number; an adapter's
    // place in the list and its title ("Ethernet 2").
    std::map<std::string, int> m_diskNumbers;
    int m_nextDiskNumber = 0;
    std::map<std::string, std::pair<int, QString>> m_adapterTitles;
    std::map<QString, int> m_adaptersOfKind;
};

}  // namespace kestrin
