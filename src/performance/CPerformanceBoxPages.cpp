// Building the pages once, and the texts of the CPU and memory pages.
#include "performance/CPerformanceBox.h"

#include "performance/CInfoBox.h"
#include "performance/CMemCompBox.h"
#include "performance/CPItemList.h"
#include "performance/CWaveBox.h"
#include "performance/CpuMonitor.h"
#include "performance/CpuTexts.h"
#include "performance/SmbiosMemoryDevices.h"
#include "platform/CpuIdentity.h"
#include "platform/SystemMemory.h"
#include "platform/SystemUptime.h"
#include "ui/AppState.h"
#include "ui/StringTable.h"

namespace kestrin {

namespace {

// Creates the performance pages once and fills the texts of the CPU and memory pages. BuildPages
// keeps a fixed order. It reads the processor identity, which sizes the CPU monitor, then builds
// the info boxes and graphs. Only then does it insert the CPU and Memory rows that point at them,
// so CPU is row 0 and Memory is row 1. RefreshCpuPage and RefreshMemoryPage write values into the
// info boxes' cells, and cell 6 of each holds a multi-line block of labels with matching values.
// List rows hold raw pointers to records owned by m_items.
constexpr double kGB = 1024.0 * 1024.0 * 1024.0;
const QColor kCpuLine(17, 125, 187);
const QColor kCpuGrid(217, 234, 244);
const QColor kMemoryLine(139, 18, 174);
const QColor kMemoryGrid(236, 222, 240);

constexpr unsigned kStrFourMinutes = 155;
constexpr unsigned kStrSixtySeconds = 156;
constexpr unsigned kStrThirtySeconds = 157;

// The time span the stored update speed gives the graphs; empty when paused.
QString TimeSpanText(float interval) {
    // Only exact matches of 0.5, 1 and 4 produce a text. For any other value, BuildPages leaves
    // the time span label unchanged.
    if (interval == 0.5f)
        return LoadString(kStrThirtySeconds);
    if (interval == 1.0f)
        return LoadString(kStrSixtySeconds);
    if (interval == 4.0f)
        return LoadString(kStrFourMinutes);
    return {};
}

}  // namespace
void CPerformanceBox::BuildPages() {
    // A non-empty item list means the pages already exist, so a second call does nothing.
    if (!m_items.empty())
        return;
    // The identity read sets m_nProcessors, which sizes the CPU monitor. The baseline is taken
    // before any Sample call.
    ReadCpuIdentity();
    m_cpu = std::make_unique<CpuMonitor>(m_nProcessors);
    m_cpu->TakeBaseline();

    // When the panel has a parent, the list is moved into that parent and shown.
    if (QWidget* view = parentWidget()) {
        m_list->setParent(view);
        m_list->show();
    }
    // The rows are as high as the settings of the last run make them.
    m_list->m_nItemHeight = CPItemList::RowHeight(KestrinApp().m_settings.showItemGraphs != 0);
    // The info boxes and graphs come first because the CPU and Memory records inserted next point
    // at them.
    BuildCpuInfo();
    BuildMemoryInfo();
    BuildCpuGraphs();
    InsertCpuItem();
    InsertMemoryItem();

    const QString span = TimeSpanText(KestrinApp().m_settings.updateInterval);
    if (!span.isEmpty())
        SetTimeSpanText(span);
    // Row 0, CPU, starts selected, with its title and the processor name as subtitle.
    m_list->SelectItem(0);
    m_list->setGeometry(0, 0, m_list->DefaultWidth(), 300);
    SetTitle(QStringLiteral("CPU"));
    SetSubtitle(m_strCpuName);
    LayoutPage(-1);
}

// Sets the processor name, count, top clock text and virtualization text. The count is 1 while the
// topology is read, then becomes the logical processor count it reports. A count of zero or less
// falls back to the online count, which is also written back to the shared system info. An unknown
// top clock leaves the speed text empty, so RefreshCpuPage omits it.
void CPerformanceBox::ReadCpuIdentity() {
    SystemInfo& info = KestrinApp().m_sysInfo;
    m_strCpuName = QString::fromStdString(platform::ProcessorName().value_or(std::string()));
    m_nProcessors = 1;
    ReadProcessorTopology(info);
    m_nProcessors = info.m_nLogicalProcessors;
    if (m_nProcessors <= 0) {
        m_nProcessors = platform::OnlineProcessorCount();
        info.m_nLogicalProcessors = m_nProcessors;
    }
    const auto maxClock = platform::MaximumClockMHz();
    m_strMaxSpeed = maxClock ? FormatClock(maxClock) : QString();
    m_strVirtualization = VirtualizationText(platform::ReadVirtualization());
}

// Labels cells 0 to 5 and moves three of them. Cell 4 sits one cell width to the right of cell 3,
// cell 5 starts where cell 0 starts, and cell 6, the facts block, moves 22 pixels right. Unlike
// the memory box, this box is shown at once, and its values are filled right away.
void CPerformanceBox::BuildCpuInfo() {
    m_pCpuInfo = new CInfoBox(m_page);
    m_pCpuInfo->show();
    m_pCpuInfo->m_kind = PIK_CPU;
    auto& cells = m_pCpuInfo->m_entries;
    const char* labels[] = {"Utilization", "Speed", "Processes", "Threads", "Handles", "Up time"};
    for (int i = 0; i < 6; ++i)
        cells[i].strLabel = QString::fromLatin1(labels[i]);
    const QRect threads = cells[3].rcCell;
    cells[4].rcCell = threads.translated(threads.width(), 0);
    cells[5].rcCell.setLeft(cells[0].rcCell.left());
    cells[6].rcCell.setLeft(cells[6].rcCell.left() + 22);
    RefreshCpuPage();
}

// Labels six cells and moves cells 1, 3 and 5 30 pixels right. The first refresh also reads the
// memory modules, which sets the memory type and installed size that InsertMemoryItem later
// prints.
void CPerformanceBox::BuildMemoryInfo() {
    m_pMemInfo = new CInfoBox(m_page);
    m_pMemInfo->m_kind = PIK_MEMORY;
    auto& cells = m_pMemInfo->m_entries;
    const char* labels[] = {"In use", "Available",  "Committed",
                            "Cached", "Paged pool", "Non-paged pool"};
    for (int i = 0; i < 6; ++i)
        cells[i].strLabel = QString::fromLatin1(labels[i]);
    for (int i : {1, 3, 5})
        cells[i].rcCell.translate(30, 0);
    RefreshMemoryPage(true);  // labels the module facts it finds
}

// Builds three CPU graphs, all created hidden: one overall graph, one with a cell per processor
// and one with a cell per NUMA node. Each takes the CPU colours and the stored kernel-times flag.
void CPerformanceBox::BuildCpuGraphs() {
    const bool kernel = KestrinApp().m_settings.showKernelTimes != 0;
    const GridShape grid = ProcessorGrid(m_nProcessors);
    m_pCpuGraph = new CWaveBox(m_page);
    m_pCpuGraph->SetGrid(1, 1);
    m_pCpuGridGraph = new CWaveBox(m_page);
    m_pCpuGridGraph->SetGrid(grid.rows, grid.cols);
    // A machine that describes no nodes is one node of every processor.
    m_numaNodes = platform::NumaNodeProcessors();
    // For example, with 8 processors and no nodes reported, one node holds processors 0 to 7, so
    // the NUMA graph has a single cell.
    if (m_numaNodes.empty()) {
        m_numaNodes.emplace_back();
        for (int cpu = 0; cpu < m_nProcessors; ++cpu)
            m_numaNodes.back().push_back(cpu);
    }
    const GridShape nodes = ProcessorGrid(static_cast<int>(m_numaNodes.size()));
    m_pNumaGraph = new CWaveBox(m_page);
    m_pNumaGraph->SetGrid(nodes.rows, nodes.cols);
    for (CWaveBox* graph : {m_pCpuGraph, m_pCpuGridGraph, m_pNumaGraph}) {
        graph->hide();
        graph->m_crLine = kCpuLine;
        graph->m_crBack = Qt::white;
        graph->m_crGrid = kCpuGrid;
        graph->m_bShowSecond = kernel ? 1 : 0;
    }
    // The list reads the overall graph's value buffer through this pointer rather than a copy.
    m_list->m_pCpuValues = m_pCpuGraph->m_pValues.data();
}

// Appends a row and moves its record into m_items. The list keeps only the raw pointer, which
// stays valid as the vector grows because the record itself lives on the heap.
int CPerformanceBox::AddItem(const QString& title, std::unique_ptr<PerformanceItem> record) {
    const int index = m_list->InsertItem(m_list->GetItemCount(), title);
    m_list->SetItemData(index, record.get());
    m_items.push_back(std::move(record));
    return index;
}

void CPerformanceBox::InsertCpuItem() {
    auto record = std::make_unique<PerformanceItem>();
    record->kind = PIK_CPU;
    record->nIndex = -1;
    // The graph chosen for the stored mode, by the same rule as CpuGraph.
    record->pGraph = CpuGraph(KestrinApp().m_settings.cpuGraphMode);
    record->pInfo = m_pCpuInfo;
    const int index = AddItem(QStringLiteral("CPU"), std::move(record));
    // These are placeholder texts until a sample writes column 1.
    m_list->SetItemText(index, 1, QStringLiteral("0.00%   GHz"));
    m_list->SetItemText(index, 2, m_strCpuName);
    m_list->SetItemText(index, 3, QStringLiteral("% Utilization"));
    m_list->SetItemText(index, 4, QStringLiteral("100%"));
}

void CPerformanceBox::InsertMemoryItem() {
    const SystemInfo& info = KestrinApp().m_sysInfo;
    m_pMemGraph = new CWaveBox(m_page);
    m_pMemGraph->SetGrid(1, 1);
    m_pMemGraph->hide();
    m_pMemGraph->m_crLine = kMemoryLine;
    m_pMemGraph->m_crBack = Qt::white;
    m_pMemGraph->m_crGrid = kMemoryGrid;

    m_pMemComp = new CMemCompBox(m_page);
    m_pMemComp->hide();
    m_pMemComp->m_crBorder = kMemoryLine;
    m_pMemComp->m_crFree = Qt::white;
    m_pMemComp->m_crReserved = QColor(205, 205, 205);
    m_pMemComp->m_crInUse = QColor(236, 222, 240);
    m_pMemComp->m_crModified = QColor(208, 172, 217);
    m_pMemComp->m_crStandby = QColor(252, 239, 255);

    auto record = std::make_unique<PerformanceItem>();
    record->kind = PIK_MEMORY;
    record->nIndex = -1;
    record->pGraph = m_pMemGraph;
    record->pInfo = m_pMemInfo;
    record->pExtra = m_pMemComp;
    const int index = AddItem(QStringLiteral("Memory"), std::move(record));
    // With 17179869184 bytes in total, totalGB is 16.0. Column 1 then reads 0.0/16.0 GB (0.00%)
    // until SampleMemory rewrites it, and column 4 reads 16.0 GB.
    const double totalGB = static_cast<double>(info.m_ullTotalPhys) / kGB;
    m_list->SetItemText(index, 1, QString::asprintf("0.0/%0.1f GB (0.00%%)", totalGB));
    // The installed size is converted from KB: 16777216 KB gives 16 GB, followed by the memory
    // type read in BuildMemoryInfo.
    m_list->SetItemText(
        index, 2,
        QString::asprintf("%.0f GB ",
                          static_cast<double>(info.m_nInstalledMemoryKB) / (1024.0 * 1024.0)) +
            info.m_strMemoryType);
    m_list->SetItemText(index, 3, QStringLiteral("Memory usage"));
    m_list->SetItemText(index, 4, QString::asprintf("%0.1f GB", totalGB));
}

void CPerformanceBox::RefreshCpuPage() {
    if (!m_pCpuInfo)
        return;
    const AppState& app = KestrinApp();
    const SystemInfo& info = app.m_sysInfo;
    // A failed read keeps the last counts. Before any read succeeds, threads and handles show 0.
    if (const auto counts = platform::ReadTaskCounts())
        m_taskCounts = counts;
    const platform::TaskCounts counts = m_taskCounts.value_or(platform::TaskCounts{});
    auto& cells = m_pCpuInfo->m_entries;
    cells[0].strValue = QString::asprintf("%0.0f%%", info.m_dCpuPercent);
    cells[1].strValue = FormatClock(platform::CurrentClockMHz());
    cells[2].strValue = QString::number(info.m_nProcessCount);
    cells[3].strValue = QString::number(counts.threads);
    cells[4].strValue = QString::number(counts.handles);
    // The machine's time since boot, which goes on while Kestrin is paused.
    cells[5].strValue = FormatUptime(platform::ReadSystemUptimeSeconds(m_paths));
    // A fact the machine does not tell (no clock limit in a virtual machine, say) is
    // left out rather than shown blank.
    const std::pair<const char*, QString> facts[] = {
        {"Maximum speed:", m_strMaxSpeed},
        {"Sockets:", QString::number(info.m_nSockets)},
        {"Cores:", QString::number(info.m_nCores)},
        {"Logical processors:", QString::number(info.m_nLogicalProcessors)},
        {"Virtualization:", m_strVirtualization},
        {"L1 cache:", info.m_strL1Cache},
        {"L2 cache:", info.m_strL2Cache},
        {"L3 cache:", info.m_strL3Cache}};
    QString labels;
    QString values;
    // Labels and values are joined line by line in step, so each label lines up with its value. A
    // blank fact leaves both out; for example, with no maximum speed the block starts at Sockets:.
    for (const auto& [label, value] : facts) {
        if (value.trimmed().isEmpty())
            continue;
        if (!labels.isEmpty()) {
            labels += QLatin1Char('\n');
            values += QLatin1Char('\n');
        }
        labels += QLatin1String(label);
        values += value;
    }
    cells[6].strLabel = labels;
    cells[6].strValue = values;
}

void CPerformanceBox::RefreshMemoryPage(bool withModules) {
    if (!m_pMemInfo)
        return;
    SystemInfo& info = KestrinApp().m_sysInfo;
    auto& cells = m_pMemInfo->m_entries;
    // Values fill the cells in order from cell 0, using the memory status and figures that
    // SampleMemory stored last.
    const auto values = MemoryCellValues(m_perfInfo, m_memFigures);
    for (std::size_t i = 0; i < values.size(); ++i)
        cells[i].strValue = values[i];
    // BuildMemoryInfo asks for the module facts; RefreshSelectedPage passes false and skips them.
    if (!withModules)
        return;

    const MemoryDeviceSummary modules = ReadMemoryDevices();
    info.m_strMemoryType = modules.type;
    // The modules' own sizes are the best account of what is installed.
    if (modules.installedKB > 0)
        info.m_nInstalledMemoryKB = modules.installedKB;
    // A total that is still unknown is read from the platform. A failed read leaves it at 0.
    if (info.m_ullTotalPhys == 0) {
        if (const auto total = platform::TotalPhysicalMemoryBytes())
            info.m_ullTotalPhys = *total;
    }
    // Reserved memory is derived from the installed size and the reported total, converted to MB,
    // and listed with the module facts in cell 6.
    const double reservedMB =
        static_cast<double>(HardwareReservedBytes(info.m_nInstalledMemoryKB, info.m_ullTotalPhys)) /
        (1024.0 * 1024.0);
    const ModuleFactLines facts = MemoryModuleFacts(modules, reservedMB);
    cells[6].strLabel = facts.labels;
    cells[6].strValue = facts.values;
}

}  // namespace kestrin
