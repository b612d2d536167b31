// One refresh tick: every page is sampled, whichever is shown.
#include "performance/CPerformanceBox.h"

#include "performance/CInfoBox.h"
#include "performance/CPItemList.h"
#include "performance/CWaveBox.h"
#include "performance/CpuMonitor.h"
#include "performance/CpuTexts.h"
#include "performance/GraphHistory.h"
#include "performance/ScaleLadder.h"
#include "platform/ProcessSample.h"
#include "ui/AppState.h"

namespace kestrin {

// Runs one refresh tick of the performance panel. Sample reads memory first, then disks and
// adapters, then the CPU. It collects each row's main value, second value and transfer rate into
// vectors indexed by row, and AdvanceGraphs pushes them into the rows' histories. The selected
// page's texts are refreshed afterwards. RefreshNow updates memory and the page texts without
// advancing graphs and emits refreshed. Results are also written into the application's shared
// system info.
void CPerformanceBox::Sample() {
    // Nothing is sampled until BuildPages has created the CPU monitor.
    if (!m_cpu)
        return;
    const std::size_t n = static_cast<std::size_t>(m_list->GetItemCount());
    // Per item: the main value, the second value and a transfer rate.
    std::vector<double> values(n), seconds(n), rates(n);
    SampleMemory();
    // Row 1 is Memory. With only the CPU row present, no memory value is stored.
    if (n > 1)
        values[1] = m_fMemoryFraction;
    SampleDevices(values, seconds, rates);
    // The CPU graphs are advanced inside SampleCpu, not in AdvanceGraphs.
    SampleCpu();
    AdvanceGraphs(values, seconds, rates);
    // The graphs keep their history whatever is on screen; the page's texts (some of
    // them costly reads) wait until the panel is shown again.
    if (window()->isVisible() && !isVisible())
        return;
    // This line is reached whenever the panel is shown or the whole window is hidden. Only a shown
    // window with the panel off screen skips it.
    RefreshSelectedPage();
}

void CPerformanceBox::RefreshNow() {
    if (!m_cpu)
        return;
    SampleMemory();
    RefreshSelectedPage();
    // The network details dialog refills on this signal.
    emit refreshed();
}

void CPerformanceBox::RefreshSelectedPage() {
    const int s = m_list->GetSelectedItem();
    // A row that is neither CPU nor Memory only gets its info box repainted and the page fitted.
    if (const PerformanceItem* selected = m_list->GetItemData(s)) {
        if (selected->kind == PIK_CPU) {
            RefreshCpuPage();
        } else if (selected->kind == PIK_MEMORY) {
            if (selected->pExtra)
                selected->pExtra->update();
            RefreshMemoryPage(false);
        }
        if (selected->pInfo)
            selected->pInfo->update();
        FitPageToInfo();
    }
    m_list->viewport()->update();
}

void CPerformanceBox::SampleMemory() {
    SystemInfo& info = KestrinApp().m_sysInfo;
    // A failed read keeps the previous status, and the figures are recomputed from it.
    if (const auto status = platform::ReadMemoryStatus())
        m_perfInfo = *status;
    m_memFigures = ComputeMemoryFigures(m_perfInfo, info.m_ullTotalPhys);
    info.m_dModifiedBytes = m_memFigures.modifiedBytes;
    info.m_dStandbyBytes = m_memFigures.standbyBytes;
    info.m_ullInUseBytes = m_memFigures.inUseBytes;
    // Row 1, column 1 is the Memory row's summary text.
    m_list->SetItemText(
        1, 1,
        FormatMemorySummary(m_memFigures.inUseBytes, info.m_ullTotalPhys, m_memFigures.percent));
    m_fMemoryFraction = static_cast<float>(m_memFigures.fraction);
    info.m_dMemoryPercent = m_memFigures.percent;
}

// Disks and adapters: they are found off this thread, so they are left
// alone until the panel is ready. One read of the counters serves every page
// and the Processes header's totals.
void CPerformanceBox::SampleDevices(std::vector<double>& values, std::vector<double>& seconds,
                                    std::vector<double>& rates) {
    AppState& app = KestrinApp();
    if (!app.m_bPerfReady.load(std::memory_order_acquire))
        return;
    // Milliseconds come from the injected clock when one is set, otherwise from the 100 ns
    // monotonic clock. For example, 25,000,000 ticks give 2500 ms.
    const std::uint64_t nowMs = m_clockMs ? m_clockMs() : platform::MonotonicTime100ns() / 10'000;
    m_diskMonitor.Collect(nowMs);
    m_netMonitor.Collect(nowMs);
    if (!m_bDiscovering && DevicesChanged())
        StartDiscovery();
    std::size_t disk = 0;
    std::size_t adapter = 0;
    // Disk and network rows take monitor figures in row order: the k-th disk row gets the k-th
    // disk's figures. Rows beyond the monitor's count keep 0.
    for (std::size_t i = 2; i < values.size(); ++i) {
        PerformanceItem* record = m_list->GetItemData(static_cast<int>(i));
        if (!record)
            continue;
        const int index = static_cast<int>(i);
        if (record->kind == PIK_DISK && disk < m_diskMonitor.Count()) {
            SampleDisk(index, *record, m_diskMonitor.Figures(disk++), values[i], rates[i],
                       seconds[i]);
        } else if (record->kind == PIK_NETWORK && adapter < m_netMonitor.Count()) {
            SampleAdapter(index, *record, m_netMonitor.Figures(adapter++), values[i], seconds[i]);
        }
    }
    app.m_sysInfo.m_dDiskPercent = m_diskMonitor.MeanBusyPercent();
    app.m_sysInfo.m_dNetworkPercent = m_netMonitor.LinkSharePercent();
    app.m_sysInfo.m_dDiskBytesPerSecond = m_diskMonitor.TotalBytesPerSecond();
    app.m_sysInfo.m_dNetworkBytesPerSecond = m_netMonitor.TotalBytesPerSecond();
    app.m_sysInfo.m_dLinkBitsPerSecond = m_netMonitor.LinkBitsPerSecond();
}

void CPerformanceBox::SampleCpu() {
    // Per-processor values go straight into the grid graph's buffers. SampleNumaNodes reads their
    // newest slots, so it must run after this call.
    const CpuAverages averages =
        m_cpu->Sample(m_pCpuGridGraph->m_pValues, m_pCpuGridGraph->m_pSecondValues);
    SampleNumaNodes();
    if (const PerformanceItem* cpu = m_list->GetItemData(0); cpu && cpu->pGraph) {
        if (cpu->pGraph->isVisible())
            cpu->pGraph->update();
    }
    m_pCpuGraph->ShiftHistories();
    m_pCpuGraph->m_pValues[kNewestSlot] = static_cast<float>(averages.utilization);
    m_pCpuGraph->m_pSecondValues[kNewestSlot] = static_cast<float>(averages.kernel);
    SystemInfo& info = KestrinApp().m_sysInfo;
    // Utilization is a fraction, so 0.37 becomes 37 percent.
    info.m_dCpuPercent = averages.utilization * 100.0;
    m_list->SetItemText(0, 1, FormatCpuSummary(info.m_dCpuPercent));
}

void CPerformanceBox::SampleNumaNodes() {
    if (!m_pNumaGraph)
        return;
    m_pNumaGraph->ShiftHistories();
    // The processor count follows from the grid buffer, which holds one history of kHistorySlots
    // per processor.
    const int processors = static_cast<int>(m_pCpuGridGraph->m_pValues.size() / kHistorySlots);
    for (std::size_t node = 0; node < m_numaNodes.size(); ++node) {
        double utilization = 0.0;
        double kernel = 0.0;
        int counted = 0;
        // A node's value is the mean of its processors' newest values: processors at 0.2 and 0.6
        // give 0.4. Ids outside the grid are skipped, and a node with no processor counted gets no
        // new value written.
        for (int cpu : m_numaNodes[node]) {
            if (cpu < 0 || cpu >= processors)
                continue;
            const std::size_t slot = static_cast<std::size_t>(cpu) * kHistorySlots + kNewestSlot;
            utilization += m_pCpuGridGraph->m_pValues[slot];
            kernel += m_pCpuGridGraph->m_pSecondValues[slot];
            ++counted;
        }
        const std::size_t slot = node * kHistorySlots + kNewestSlot;
        if (counted > 0 && slot < m_pNumaGraph->m_pValues.size()) {
            m_pNumaGraph->m_pValues[slot] = static_cast<float>(utilization / counted);
            m_pNumaGraph->m_pSecondValues[slot] = static_cast<float>(kernel / counted);
        }
    }
}

void CPerformanceBox::AdvanceGraphs(const std::vector<double>& values,
                                    const std::vector<double>& seconds,
                                    const std::vector<double>& rates) {
    // The loop starts at row 1 because row 0, CPU, was already advanced in SampleCpu.
    for (std::size_t i = 1; i < values.size(); ++i) {
        PerformanceItem* record = m_list->GetItemData(static_cast<int>(i));
        if (!record || !record->pGraph)
            continue;
        CWaveBox* graph = record->pGraph;
        graph->ShiftHistories();
        const bool rateGraph = record->kind == PIK_DISK || record->kind == PIK_NETWORK;
        // Rate histories advance only when both are exactly kHistorySlots long. Otherwise the main
        // graph still advances but the rates do not.
        if (rateGraph && record->rates.size() == kHistorySlots &&
            record->secondRates.size() == kHistorySlots) {
            ShiftHistory(record->rates);
            ShiftHistory(record->secondRates);
            // Disk: read and write on the lower graph; network: received and sent.
            const bool disk = record->kind == PIK_DISK;
            record->rates[kNewestSlot] = static_cast<float>(disk ? rates[i] : values[i]);
            record->secondRates[kNewestSlot] = static_cast<float>(seconds[i]);
        }
        if (record->kind == PIK_DISK) {
            graph->m_pValues[kNewestSlot] = static_cast<float>(values[i]);
            ScaleDiskRate(*record);
            if (record->pExtra && record->pExtra->isVisible())
                record->pExtra->update();
        } else if (record->kind == PIK_NETWORK) {
            // The network graph's newest value is not written here; the record is passed to
            // ScaleNetworkRate instead.
            ScaleNetworkRate(*record);
        } else {
            graph->m_pValues[kNewestSlot] = static_cast<float>(values[i]);
        }
        if (graph->isVisible())
            graph->update();
    }
}

}  // namespace kestrin
