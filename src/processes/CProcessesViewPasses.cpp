// The Processes view's worker passes: the rebuild of every row and the full refresh of the
// slow attributes, one at a time, their results handed back to the user-interface thread.
#include "processes/CProcessesView.h"

#include <unordered_map>

#include "platform/PackageOwners.h"
#include "platform/ProcessQueries.h"
#include "processes/ProcessCellTexts.h"
#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "ui/CCoolListCtrl.h"

namespace kestrin {

void CProcessesView::RequestRebuild() {
    m_bRebuildWanted = true;
    StartNextPass();
}

void CProcessesView::RequestRefresh() {
    m_bRefreshWanted = true;
    StartNextPass();
}

// One pass at a time: a rebuild first, then a full refresh.
void CProcessesView::StartNextPass() {
    if (m_bPassRunning || !m_pTable)
        return;
    if (m_bRebuildWanted) {
        m_bRebuildWanted = false;
        StartRebuild();
    } else if (m_bRefreshWanted && IsReady()) {
        m_bRefreshWanted = false;
        StartRefresh();
    }
}

std::vector<PassProcess> CProcessesView::PassProcesses() const {
    const ProcessTable& table = *m_pTable;
    std::vector<PassProcess> processes;
    processes.reserve(table.Count());
    for (int row = 0; row < table.Count(); ++row) {
        const ProcessRecord& record = *table.Record(row);
        if (record.pid != platform::kIdlePid)
            processes.push_back(MakePassProcess(record, m_paths));
    }
    return processes;
}

void CProcessesView::BuildFirstRows() {
    if (!m_pTable || m_pTable->Count() == 0 || IsReady() || m_bPassRunning)
        return;
    m_bRebuildWanted = false;
    const std::atomic<bool> neverStopped{false};
    OnRebuilt(BuildQuickRows(PassProcesses(), kProcessColumns, neverStopped));
}

void CProcessesView::StartRebuild() {
    std::vector<PassProcess> processes = PassProcesses();
    m_bPassRunning = true;
    m_pass.Start([this, processes = std::move(processes)](const std::atomic<bool>& stop) mutable {
        auto rows = BuildQuickRows(std::move(processes), kProcessColumns, stop);
        if (stop.load())
            return;
        QMetaObject::invokeMethod(
            this, [this, rows = std::move(rows)]() mutable { OnRebuilt(std::move(rows)); },
            Qt::QueuedConnection);
    });
}

void CProcessesView::OnRebuilt(std::vector<CoolListModel::Row> rows) {
    m_bPassRunning = false;
    // The table may have changed while the rows were built: keep the rows of the
    // records it still holds and build the missing ones now.
    const ProcessTable& table = *m_pTable;
    std::unordered_map<const ProcessRecord*, std::uint64_t> current;
    for (int row = 0; row < table.Count(); ++row) {
        const ProcessRecord* record = table.Record(row);
        if (record->pid != platform::kIdlePid)
            current.emplace(record, record->serial);
    }
    std::vector<CoolListModel::Row> kept;
    kept.reserve(current.size() + 3);
    for (CoolListModel::Row& row : rows) {
        const auto found = current.find(row.data->record);
        if (found == current.end() || found->second != row.data->record->serial)
            continue;
        current.erase(found);
        kept.push_back(std::move(row));
    }
    for (int row = 0; row < table.Count(); ++row) {
        const ProcessRecord* record = table.Record(row);
        if (current.contains(record))
            kept.push_back(QuickRow(MakePassProcess(*record, m_paths), kProcessColumns));
    }
    m_nAppCount = m_nBackgroundCount = m_nWindowsCount = 0;
    for (const CoolListModel::Row& row : kept)
        CountRow(row.data->group, +1);

    m_list->SetRedraw(false);
    m_members.clear();  // every process has a row of its own again, until regrouped
    m_model->ReplaceRows(std::move(kept));
    if (ProcessesGroupedByType())
        AddGroupRows();
    m_nSortColumn = kColName;
    m_bSortDescending = 0;
    SortRows();
    m_list->SetRedraw(true);
    m_bReady.store(1, std::memory_order_release);
    RegroupUnits();
    UpdateGroupHeaders();
    m_bRefreshWanted = true;
    StartNextPass();
}

void CProcessesView::StartRefresh() {
    std::vector<PassProcess> processes;
    for (int row = 0; row < m_model->Count(); ++row) {
        const RowData* data = m_model->Data(row);
        if (data && data->record && data->state != RS_CHILD) {
            processes.push_back(MakePassProcess(*data->record, m_paths));
        }
    }
    m_bPassRunning = true;
    m_pass.Start([this, processes = std::move(processes), owners = m_owners,
                  paths = m_paths](const std::atomic<bool>& stop) mutable {
        // The package index is read once, by the first pass that needs it.
        if (!owners)
            owners = std::make_shared<const platform::PackageOwners>(paths);
        auto results = ReadSlowAttributes(processes, owners.get(), paths, stop);
        if (stop.load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, results = std::move(results), owners = std::move(owners)]() mutable {
                OnRefreshed(std::move(results), std::move(owners));
            },
            Qt::QueuedConnection);
    });
}

void CProcessesView::OnRefreshed(std::vector<RefreshedProcess> results,
                                 std::shared_ptr<const platform::PackageOwners> owners) {
    m_bPassRunning = false;
    m_owners = std::move(owners);
    std::unordered_map<const ProcessRecord*, const RefreshedProcess*> byRecord;
    for (const RefreshedProcess& result : results)
        byRecord.emplace(result.record, &result);

    m_list->SetRedraw(false);
    for (int row = 0; row < m_model->Count(); ++row) {
        RowData* data = m_model->Data(row);
        // The rows of an application's other processes keep their own texts.
        if (!data || !data->record || data->process)
            continue;
        const auto found = byRecord.find(data->record);
        // A record that went meanwhile may have been followed by another at its address.
        if (found == byRecord.end() || found->second->serial != data->record->serial)
            continue;
        const RefreshedProcess& result = *found->second;
        ProcessRecord& record = *data->record;
        if (data->state != RS_CHILD)
            SetRowName(row, *data);
        data->iconIndex = record.iconIndex;
        m_model->SetText(row, kColProcessName, record.name);
        m_model->SetText(row, kColStatus, QString());
        m_model->SetText(row, kColPid, QString::number(record.pid));
        m_model->SetText(row, kColPublisher, result.publisher);
        m_model->SetText(row, kColCommandLine, record.commandLine);
        m_model->SetText(row, kColCpu, kIdleCpuText);
        // The pass only estimates it; a tick's exact reading (which came with the
        // working set) stands.
        if (result.privateWorkingSetKB && record.workingSet == 0)
            SetPrivateEstimate(record, *result.privateWorkingSetKB);
        m_model->SetText(row, kColMemory, ResourceCellText(kColMemory, record));
        m_model->SetText(row, kColDisk, IdleCellText(kColDisk));
        m_model->SetText(row, kColNetwork, IdleCellText(kColNetwork));
        if (data->state != RS_CHILD)
            WriteAppCells(row, record);
    }
    SortRows();
    m_list->SetRedraw(true);
    StartNextPass();
}

}  // namespace kestrin
