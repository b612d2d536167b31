/*
 * Keeps the Details list's on-screen rows current. Each tick, OnRefresh finds the visible row
 * range and, once for all those rows, fetches window-system object counts and the list of windows
 * that do not answer. It then samples each row through RefreshRow and lets KeepSorted move rows
 * whose keys changed. FillExposedRows fills rows scrolled into view between ticks, using each
 * record's detailsSampleTick against m_nRefreshTicks to skip rows already sampled this tick.
 * m_unanswering, m_visiblePids and the tick counter are shared state between these methods.
 */
#include <QString>
#include <algorithm>
#include <optional>

#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "details/DetailsColumn.h"
#include "platform/ProcessSample.h"
#include "procinfo/CpuUsage.h"
#include "procinfo/ProcessFormats.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "ui/AppState.h"

// The per-tick refresh of the rows on screen.
namespace kestrin {
using namespace details_column;
namespace {

// Counting open handles walks the process's descriptor directory; they are counted
// again only every this many ticks.
constexpr std::uint64_t kHandleTicks = 4;

// Divides by 1024 before grouping: 2,097,152 bytes gives 2048 before the " KB" suffix.
QString KB(double bytes) {
    return FormatGrouped(bytes / 1024.0) + QStringLiteral(" KB");
}

}  // namespace

// The idle process gets what the rest of the machine leaves: with the system at 37.5 percent it
// shows 62.5, clamped to 0 if the system figure exceeds 100.
double CDetailsView::GetProcessCpuUsage(ProcessRecord& record, double* totalTime) {
    if (record.pid == platform::kIdlePid) {
        record.cpuPercent = std::max(0.0, 100.0 - KestrinApp().m_sysInfo.m_dCpuPercent);
        return record.cpuPercent;
    }
    const platform::ProcessSample sample =
        platform::ReadProcessSample(record.pid, platform::kSampleTimes, m_paths);
    // With no times in the sample, the previous figure is returned and totalTime is left
    // untouched.
    if (!sample.times)
        return record.cpuPercent;
    if (totalTime)
        *totalTime = static_cast<double>(sample.times->kernel + sample.times->user);
    return UpdateCpuUsage(record, platform::MonotonicTime100ns(), sample.times->kernel,
                          sample.times->user, m_nProcessors);
}

// The top-left pixel of the viewport gives the first row; -1 there means no rows are drawn.
bool CDetailsView::RowsOnScreen(int& first, int& last) const {
    first = m_list->indexAt(QPoint(0, 0)).row();
    if (first < 0)
        return false;
    last = m_list->indexAt(QPoint(0, m_list->viewport()->rect().bottom())).row();
    // When the list is shorter than the viewport the bottom pixel hits no row, so the last row is
    // used: 5 rows in a viewport with room for 20 gives last = 4.
    if (last < 0)
        last = m_table->Count() - 1;
    return true;
}

void CDetailsView::FillExposedRows() {
    if (!IsScanDone() || m_table->Count() == 0)
        return;
    int first = 0;
    int last = 0;
    if (!RowsOnScreen(first, last))
        return;
    m_list->UpdateColumnsInView();
    for (int row = first; row <= last; ++row) {
        const std::uint64_t sampled = m_table->Record(row)->detailsSampleTick;
        // Tick 0 means never sampled, so such a row is always filled; a row sampled on an earlier
        // tick is filled only while no sort is reordering rows, and one sampled this tick is
        // skipped.
        if (sampled == 0 || (sampled != m_nRefreshTicks && !m_bReordering))
            RefreshRow(row);
    }
}

void CDetailsView::OnRefresh() {
    if (!IsScanDone() || m_table->Count() == 0)
        return;
    m_list->UpdateColumnsInView();
    int first = 0;
    int last = 0;
    if (!RowsOnScreen(first, last))
        return;
    // Incremented before sampling so each row RefreshRow stamps this tick carries the new number;
    // since ticks start at 1, a stamp of 0 still means never sampled.
    ++m_nRefreshTicks;
    // The window system's object counts of every row on screen in one exchange.
    const auto& columns = KestrinApp().m_settings.detailsColumns;
    std::vector<platform::GuiResources> gui;
    if (columns[kUserObjects].visible != 0 || columns[kGdiObjects].visible != 0) {
        m_visiblePids.clear();
        for (int row = first; row <= last; ++row)
            m_visiblePids.push_back(m_table->Record(row)->pid);
        // The result is indexed by row - first below, matching the order of m_visiblePids; when
        // both object columns are hidden it stays empty and RefreshRow gets null.
        gui = m_windows.ResourceCounts(m_visiblePids);
    }
    // The window system's word on which programs no longer answer, once a tick.
    m_unanswering.clear();
    // The list is cleared even when Status is hidden, so every row's notResponding then reads
    // false.
    if (columns[kStatus].visible != 0) {
        for (const platform::TopLevelWindow& window : m_windows.Snapshot()) {
            if (window.notResponding)
                m_unanswering.push_back(window.pid);
        }
    }
    for (int row = first; row <= last; ++row)
        RefreshRow(row, gui.empty() ? nullptr : &gui[static_cast<std::size_t>(row - first)]);
    // Rows whose keys changed move once, together.
    KeepSorted();
}

void CDetailsView::showEvent(QShowEvent* event) {
    CTabView::showEvent(event);
    m_windows.PingWindows(true);
}

void CDetailsView::hideEvent(QHideEvent* event) {
    m_windows.PingWindows(false);
    CTabView::hideEvent(event);
}

void CDetailsView::RefreshRow(int row, const platform::GuiResources* gui) {
    const auto& columns = KestrinApp().m_settings.detailsColumns;
    // The sort column is read even when scrolled out of view: its figures place the rows.
    const int sortColumn = m_sorter.Column();
    const auto shown = [&columns, sortColumn](int column) {
        return columns[column].visible != 0 || column == sortColumn;
    };
    const auto anyShown = [&shown](int from, int to) {
        for (int c = from; c <= to; ++c) {
            if (shown(c))
                return true;
        }
        return false;
    };
    ProcessRecord& record = *m_table->Record(row);
    record.detailsSampleTick = m_nRefreshTicks;
    std::uint64_t changed = 0;
    // put writes regardless of visibility, set only for shown columns; each changed cell sets its
    // column's bit in one 64-bit mask, so column indexes must stay below 64.
    const auto put = [&](int column, const QString& text) {
        if (m_table->UpdateCell(row, column, text))
            changed |= std::uint64_t{1} << column;
    };
    const auto set = [&](int column, const QString& text) {
        if (shown(column))
            put(column, text);
    };

    // Memory is read every time: the deltas and the private set follow it.
    unsigned what = platform::kSampleMemory | platform::kSampleThreads;
    if (anyShown(kCpu, kCpuTime))
        what |= platform::kSampleTimes;
    if (anyShown(kIoReads, kIoOtherBytes))
        what |= platform::kSampleIo;
    // Handles are counted when never counted or kHandleTicks ticks have passed: counted at tick 5,
    // then again at 9 and 13.
    if (shown(kHandles) &&
        (record.handlesTick == 0 || m_nRefreshTicks >= record.handlesTick + kHandleTicks))
        what |= platform::kSampleHandles;
    const platform::ProcessSample sample =
        platform::ReadProcessSample(record.pid, what | platform::kSampleImage, m_paths);
    m_table->NoteImageStamp(record, sample.imageStamp);

    std::optional<double> totalTime;
    if (anyShown(kCpu, kCpuTime)) {
        // The idle row takes its figure from the machine total; other rows keep their previous
        // cpuPercent when the sample has no times.
        if (record.pid == platform::kIdlePid) {
            GetProcessCpuUsage(record);
        } else if (sample.times) {
            UpdateCpuUsage(record, platform::MonotonicTime100ns(), sample.times->kernel,
                           sample.times->user, m_nProcessors);
        }
        if (sample.times) {
            totalTime = static_cast<double>(sample.times->kernel + sample.times->user);
        }
        set(kCpu, FormatCpuPercent(record.cpuPercent));
    }

    // Previous values are kept so the deltas compare samples: faults going from 1200 to 1250 give
    // a delta of 50.
    const double oldFaults = record.pageFaults;
    const double oldWorkingSet = record.workingSet;
    if (sample.memory) {
        const platform::ProcessMemory& memory = *sample.memory;
        record.workingSet = static_cast<double>(memory.workingSet);
        record.peakWorkingSet = static_cast<double>(memory.peakWorkingSet);
        // A missing paged pool is stored as 0 and shown as "N/A".
        record.pagedPool = static_cast<double>(memory.pagedPool.value_or(0));
        record.nonPagedPool = static_cast<double>(memory.nonPagedPool);
        record.pageFaults = static_cast<double>(memory.pageFaults);
        record.commitSize = static_cast<double>(memory.privateUsage);
        set(kWorkingSet, KB(record.workingSet));
        set(kPeakWorkingSet, KB(record.peakWorkingSet));
        set(kPagedPool, memory.pagedPool ? KB(record.pagedPool) : QStringLiteral("N/A"));
        set(kNonPagedPool, KB(record.nonPagedPool));
        set(kPageFaults, FormatGrouped(record.pageFaults));
        set(kCommitSize, KB(record.commitSize));
        record.pageFaultDelta = record.pageFaults - oldFaults;
        record.workingSetDelta = record.workingSet - oldWorkingSet;
        set(kPageFaultDelta, FormatDelta(record.pageFaultDelta));
        set(kWorkingSetDelta, FormatDeltaKB(record.workingSetDelta));
        // The && chain skips ReadPrivateWorkingSet unless the column is shown and a read is due; a
        // failed read leaves the cell as it was.
        if (shown(kPrivateWorkingSet) &&
            PrivateWorkingSetDue(record, memory, platform::MonotonicTime100ns()) &&
            ReadPrivateWorkingSet(record, m_paths)) {
            set(kPrivateWorkingSet,
                FormatGrouped(record.privateWorkingSetKB) + QStringLiteral(" KB"));
        }
    }

    // Without a suspended flag in the sample the record keeps its earlier state.
    if (sample.suspended)
        record.suspended = *sample.suspended;
    record.notResponding =
        std::find(m_unanswering.begin(), m_unanswering.end(), record.pid) != m_unanswering.end();
    // Status is always written with put, whether or not its column is shown.
    put(kStatus,
        ProcessStatusText(record.suspended, record.notResponding, QStringLiteral("Running")));
    if (what & platform::kSampleHandles) {
        record.handles = sample.handles;
        // Clamped to at least 1 so a count made by FillExposedRows before the first tick does not
        // read as never counted.
        record.handlesTick = std::max<std::uint64_t>(m_nRefreshTicks, 1);
        set(kHandles, QString::number(record.handles));
    }
    if (anyShown(kUserObjects, kGdiObjects)) {
        // OnRefresh passes the batched entry; rows filled from FillExposedRows query their own
        // process.
        const platform::GuiResources counts = gui ? *gui : m_windows.ResourceCounts(record.pid);
        record.userObjects = counts.userObjects;
        record.gdiObjects = counts.gdiObjects;
        set(kUserObjects, QString::number(counts.userObjects));
        set(kGdiObjects, QString::number(counts.gdiObjects));
    }
    if (sample.io) {
        const platform::ProcessIo& io = *sample.io;
        const std::uint64_t values[] = {io.readOperations, io.writeOperations, io.otherOperations,
                                        io.readBytes,      io.writeBytes,      io.otherBytes};
        // The six values fill six consecutive columns from kIoReads; the idle row stores them but
        // shows empty cells.
        for (int i = 0; i < 6; ++i) {
            record.io[static_cast<std::size_t>(i)] = values[i];
            set(kIoReads + i,
                record.pid == platform::kIdlePid ? QString() : QString::number(values[i]));
        }
    }
    // CPU time is updated only when this sample carried times.
    if (totalTime) {
        record.cpuTime = *totalTime;
        set(kCpuTime, FormatCpuTime(*totalTime));
    }
    if (sample.threads) {
        record.threads = *sample.threads;
        set(kThreads, QString::number(*sample.threads));
    }
    // One notification per row carries every changed column at once.
    m_table->CellsChanged(row, changed);
}

}  // namespace kestrin
