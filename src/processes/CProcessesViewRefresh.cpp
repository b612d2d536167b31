// The Processes view's refresh tick: samples the rows on screen and writes the header totals.
#include "processes/CProcessesView.h"

#include "platform/NetworkLinks.h"
#include "platform/ProcessSample.h"
#include "processes/ProcessCellTexts.h"
#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/DiskTimeCounter.h"

namespace kestrin {

void CProcessesView::OnRefresh() {
    if (!IsReady())
        return;
    m_windowList = m_windows.Snapshot();
    const bool changed = WindowsChanged(m_windowList);
    const QRect client = m_list->UpdateVisibleColumns();
    const bool networkShown = ProcessColumnShown(kColNetwork);
    if (networkShown)
        m_network.Collect();
    const std::uint64_t now = platform::MonotonicTime100ns();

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
    if (onScreen && data->iconIndex != data->record->iconIndex) {
        data->iconIndex = data->record->iconIndex;
        m_list->viewport()->update(m_list->RowRect(row));
    }
    if (data->state == RS_CHILD) {
        if (onScreen && ProcessColumnShown(kColName)) {
            m_model->SetText(row, kColName, WindowTitle(m_windowList, data->hWnd));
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
}

void CProcessesView::SampleRow(int row, ProcessRecord& record, std::uint64_t now,
                               bool networkShown) {
    ShownFigures shown;
    shown.cpu = ProcessColumnShown(kColCpu);
    shown.memory = ProcessColumnShown(kColMemory);
    shown.disk = ProcessColumnShown(kColDisk);
    shown.network = networkShown;
    const auto networkBytes = networkShown ? m_network.Bytes(record.pid) : std::nullopt;
    const SampledFigures sampled =
        SampleRecordFigures(record, shown, now, m_nProcessors, networkBytes, m_paths);
    if (m_pTable)
        m_pTable->NoteImageStamp(record, sampled.imageStamp);
    if (shown.cpu)
        m_model->SetText(row, kColCpu, FormatCpuCell(record.cpuPercent));
    if (sampled.memoryRead)
        m_model->SetText(row, kColMemory, FormatMemoryMB(record.privateWorkingSetKB));
    if (shown.disk)
        m_model->SetText(row, kColDisk, FormatDiskRate(record.diskRate));
    if (networkShown)
        m_model->SetText(row, kColNetwork, FormatNetworkRate(record.networkRate));
}

void CProcessesView::WriteTotals() {
    AppState& app = KestrinApp();
    ColumnSetting* columns = ProcessColumns();
    if (ProcessColumnShown(kColCpu)) {
        WriteTotal(columns[kColCpu], FormatPercentTotal(app.m_sysInfo.m_dCpuPercent));
    }
    if (ProcessColumnShown(kColMemory)) {
        WriteTotal(columns[kColMemory], FormatPercentTotal(app.m_sysInfo.m_dMemoryPercent));
    }
    // Once the Performance panel samples the disks and adapters, its tick (which
    // runs first) has the figures of this tick: the header agrees with its pages.
    const bool panelReady = app.m_bPerfReady.load(std::memory_order_acquire) != 0;
    if (ProcessColumnShown(kColDisk)) {
        double busy = 0.0;
        if (panelReady) {
            busy = app.m_sysInfo.m_dDiskPercent;
        } else if (m_pDiskCounter && m_pDiskCounter->status == 0 && m_pDiskCounter->counter) {
            m_pDiskCounter->counter->Collect();
            busy = m_pDiskCounter->counter->Value();
        }
        WriteTotal(columns[kColDisk], FormatRoundedTotal(busy));
    }
    if (ProcessColumnShown(kColNetwork)) {
        const double share = panelReady
                                 ? app.m_sysInfo.m_dNetworkPercent
                                 : m_networkTotal.Update(platform::ReadEthernetTraffic(m_paths),
                                                         platform::MonotonicTime100ns());
        WriteTotal(columns[kColNetwork], FormatRoundedTotal(share));
    }
}

}  // namespace kestrin
