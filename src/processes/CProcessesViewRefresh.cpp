// The Processes view's refresh tick: samples the rows on screen and writes the header totals.
#include "processes/CProcessesView.h"

#include "platform/NetworkLinks.h"
#include "platform/ProcessSample.h"
#include "processes/ProcessCellTexts.h"
#include "processes/ProcessRowCompare.h"
#include "processes/ProcessWindows.h"
#include "processes/ProcessesViewColumns.h"
#include "procinfo/AppUnitRecheck.h"
#include "procinfo/ProcessFormats.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "procinfo/ResourceShares.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/DiskTimeCounter.h"

namespace kestrin {

void CProcessesView::OnRefresh() {
    if (!IsReady())
        return;
    ++m_nTicks;
    m_windowList = m_windows.Snapshot();
    const bool changed = WindowsChanged(m_windowList);
    const QRect client = m_list->UpdateVisibleColumns();
    const bool networkShown = ProcessColumnShown(kColNetwork);
    if (networkShown)
        m_network.Collect();
    const std::uint64_t now = platform::MonotonicTime100ns();
    ReadMachineFigures();

    // A tick that keeps the rows repaints only the cells whose texts changed; one that
    // re-classifies redraws the whole list once.
    if (changed)
        m_list->SetRedraw(false);
    // Rows sort once at the end; window rows come and go below their process meanwhile.
    m_bDeferSort = true;
    if (changed) {
        // Re-classification needs every row, and may open or close rows as it goes.
        for (int row = 0; row < m_model->Count(); ++row) {
            const bool onScreen = m_list->RowRect(row).intersects(client);
            RefreshRow(row, onScreen, true, now, networkShown);
        }
    } else {
        // Nothing moves rows here, so the rows on screen are known up front.
        const auto [first, last] = m_list->VisibleRows(client);
        for (int row = first; row < last; ++row)
            RefreshRow(row, true, false, now, networkShown);
    }
    m_bDeferSort = false;
    SortRows();
    if (changed)
        UpdateGroupHeaders();
    WriteTotals();
    if (changed)
        m_list->SetRedraw(true);
    m_list->Header()->viewport()->update();
}

void CProcessesView::RefreshRow(int row, bool onScreen, bool reclassify, std::uint64_t now,
                                bool networkShown) {
    RowData* data = m_model->Data(row);
    if (!data || !data->record)
        return;
    // The icon may be named after the row was built; a window row shows its process's.
    const ProcessRecord& own = *ActingRecord(data);
    if (onScreen && data->iconIndex != own.iconIndex) {
        data->iconIndex = own.iconIndex;
        m_list->viewport()->update(m_list->RowRect(row));
    }
    if (data->state == RS_CHILD) {
        if (!onScreen)
            return;
        if (data->hWnd != 0) {
            if (ProcessColumnShown(kColName))
                m_model->SetText(row, kColName, WindowTitle(m_windowList, data->hWnd));
        } else if (data->process) {
            // Another process of an application: its own figures.
            ProcessRecord& process = *data->process;
            SampleOnce(process, now, networkShown);
            if (ProcessColumnShown(kColCpu))
                m_model->SetText(row, kColCpu, FormatCpuCell(process.cpuPercent));
            for (int column : {kColMemory, kColDisk, kColNetwork}) {
                if (ProcessColumnShown(column))
                    m_model->SetText(row, column, ResourceCellText(column, process));
            }
        }
        return;
    }
    if (data->group != PT_WINDOWS && reclassify)
        ReclassifyRow(row, data);
    if (!onScreen)
        return;
    // The names may be read after the row was built.
    SetRowName(row, *data);
    SampleRow(row, *data->record, now, networkShown);
    // Whether the process moved to another application unit; system processes stay.
    if (m_pTable && data->group != PT_WINDOWS)
        RecheckAppUnit(*m_pTable, *data->record, m_nTicks, m_paths);
    if (const std::vector<ProcessRecord*>* members = UnitMembers(data->record)) {
        // An application's figures are its processes' sums; any of them may leave the
        // unit (a move is handed back as a refill, never within this call).
        for (ProcessRecord* member : *members) {
            SampleOnce(*member, now, networkShown);
            if (m_pTable)
                RecheckAppUnit(*m_pTable, *member, m_nTicks, m_paths);
        }
        WriteAppCells(row, *data->record);
    }
    if (ProcessColumnShown(kColStatus)) {
        data->record->notResponding = HasUnansweredWindow(m_windowList, data->record->pid);
        if (const std::vector<ProcessRecord*>* members = UnitMembers(data->record)) {
            for (ProcessRecord* member : *members)
                member->notResponding = HasUnansweredWindow(m_windowList, member->pid);
        }
        m_model->SetText(row, kColStatus, StatusCellText(*data->record));
    }
}

void CProcessesView::showEvent(QShowEvent* event) {
    CTabView::showEvent(event);
    m_windows.PingWindows(true);
}

void CProcessesView::hideEvent(QHideEvent* event) {
    m_windows.PingWindows(false);
    CTabView::hideEvent(event);
}

// An app of several processes is suspended when all of them are, and not responding when
// a window of any of them is not.
QString CProcessesView::StatusCellText(const ProcessRecord& record) const {
    bool suspended = record.suspended;
    bool notResponding = record.notResponding;
    if (const std::vector<ProcessRecord*>* members = UnitMembers(&record)) {
        for (const ProcessRecord* member : *members) {
            suspended = suspended && member->suspended;
            notResponding = notResponding || member->notResponding;
        }
    }
    return ProcessStatusText(suspended, notResponding, QString());
}

void CProcessesView::SampleRow(int row, ProcessRecord& record, std::uint64_t now,
                               bool networkShown) {
    const bool memoryRead = SampleOnce(record, now, networkShown);
    if (ProcessColumnShown(kColCpu))
        m_model->SetText(row, kColCpu, FormatCpuCell(record.cpuPercent));
    if (memoryRead)
        m_model->SetText(row, kColMemory, ResourceCellText(kColMemory, record));
    if (ProcessColumnShown(kColDisk))
        m_model->SetText(row, kColDisk, ResourceCellText(kColDisk, record));
    if (networkShown)
        m_model->SetText(row, kColNetwork, ResourceCellText(kColNetwork, record));
}

QString CProcessesView::ResourceCellText(int column, const ProcessRecord& record) const {
    return ResourceCellText(column, AppFigures{record.cpuPercent, record.privateWorkingSetKB,
                                               record.diskRate, record.networkRate});
}

QString CProcessesView::ResourceCellText(int column, const AppFigures& record) const {
    const std::uint8_t shares = KestrinApp().m_settings.processShares;
    switch (column) {
        case kColMemory: {
            // Known from the start, before any tick read the other figures.
            MachineTotals machine = m_machine;
            machine.physicalBytes = static_cast<double>(KestrinApp().m_sysInfo.m_ullTotalPhys);
            return MemoryCellText(record.privateWorkingSetKB, shares & kShareMemory, machine);
        }
        case kColDisk:
            return DiskCellText(record.diskRate, shares & kShareDisk, m_machine);
        default:
            return NetworkCellText(record.networkRate, shares & kShareNetwork, m_machine);
    }
}

QString CProcessesView::IdleCellText(int column) const {
    const std::uint8_t shares = KestrinApp().m_settings.processShares;
    return column == kColDisk ? DiskCellText(0.0, shares & kShareDisk, m_machine)
                              : NetworkCellText(0.0, shares & kShareNetwork, m_machine);
}

// The machine's figures of this tick, once, for the shares in the cells and the totals.
void CProcessesView::ReadMachineFigures() {
    AppState& app = KestrinApp();
    const SystemInfo& info = app.m_sysInfo;
    HeaderFigures& f = m_figures;
    f.cpuPercent = info.m_dCpuPercent;
    f.memoryPercent = info.m_dMemoryPercent;
    f.memoryInUseBytes = static_cast<double>(info.m_ullInUseBytes);
    // Once the Performance panel samples the disks and adapters, its tick (which
    // runs first) has the figures of this tick: the header agrees with its pages.
    const bool panelReady = app.m_bPerfReady.load(std::memory_order_acquire) != 0;
    if (panelReady) {
        f.diskPercent = info.m_dDiskPercent;
        f.diskBytesPerSecond = info.m_dDiskBytesPerSecond;
        f.networkBytesPerSecond = info.m_dNetworkBytesPerSecond;
        m_machine.linkBitsPerSecond = info.m_dLinkBitsPerSecond;
        f.networkPercent =
            info.m_dLinkBitsPerSecond ? std::optional(info.m_dNetworkPercent) : std::nullopt;
    } else {
        // Until then the busy share and the link share are read here; the bytes wait
        // for the panel.
        f.diskPercent.reset();
        if (ProcessColumnShown(kColDisk) && m_pDiskCounter && m_pDiskCounter->status == 0 &&
            m_pDiskCounter->counter) {
            m_pDiskCounter->counter->Collect();
            f.diskPercent = m_pDiskCounter->counter->Value();
        }
        f.diskBytesPerSecond.reset();
        f.networkBytesPerSecond.reset();
        f.networkPercent.reset();
        m_machine.linkBitsPerSecond.reset();
        if (ProcessColumnShown(kColNetwork)) {
            const platform::EthernetTraffic traffic = platform::ReadEthernetTraffic(m_paths);
            const double share = m_networkTotal.Update(traffic, platform::MonotonicTime100ns());
            if (traffic.capacityBitsPerSecond > 0) {
                f.networkPercent = share;
                m_machine.linkBitsPerSecond = static_cast<double>(traffic.capacityBitsPerSecond);
            }
        }
    }
    m_machine.diskBusyPercent = f.diskPercent;
    m_machine.diskBytesPerSecond = f.diskBytesPerSecond;
}

void CProcessesView::WriteTotals() {
    const std::uint8_t shares = KestrinApp().m_settings.processShares;
    if (ProcessColumnShown(kColCpu))
        SetTotal(kColCpu, FormatPercentTotal(m_figures.cpuPercent));
    if (ProcessColumnShown(kColMemory))
        SetTotal(kColMemory, MemoryTotalText(m_figures, shares & kShareMemory));
    if (ProcessColumnShown(kColDisk))
        SetTotal(kColDisk, DiskTotalText(m_figures, shares & kShareDisk));
    if (ProcessColumnShown(kColNetwork))
        SetTotal(kColNetwork, NetworkTotalText(m_figures, shares & kShareNetwork));
}

void CProcessesView::SetTotal(int column, const QString& text) {
    WriteTotal(ProcessColumns()[column], text);
    m_list->Header()->SetTotalText(column, text);
}

void CProcessesView::SetResourceShares(std::uint8_t bit, bool share) {
    std::uint8_t& shares = KestrinApp().m_settings.processShares;
    const std::uint8_t chosen = share ? shares | bit : shares & ~bit;
    if (chosen == shares)
        return;
    shares = chosen;
    // Every process row at once, from the figures it has: rows off screen show the
    // new form too when they are scrolled to, whether or not a tick comes. A cell not
    // filled yet is left to the pass that fills it.
    const int column = bit == kShareMemory ? kColMemory
                       : bit == kShareDisk ? kColDisk
                                           : kColNetwork;
    for (int row = 0; row < m_model->Count(); ++row) {
        const RowData* data = m_model->Data(row);
        if (!data || !data->record || m_model->Text(row, column).isEmpty())
            continue;
        if (data->state != RS_CHILD) {
            const std::vector<ProcessRecord*>* members = UnitMembers(data->record);
            m_model->SetText(row, column,
                             members ? ResourceCellText(column, SumFigures(*data->record, *members))
                                     : ResourceCellText(column, *data->record));
        } else if (data->process && data->hWnd == 0) {
            m_model->SetText(row, column, ResourceCellText(column, *data->process));
        }
    }
    WriteTotals();
}

}  // namespace kestrin
