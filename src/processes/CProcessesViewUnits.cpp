// The Processes view's application rows: the processes of one application unit under
// one row, led by the process that runs the application's program, with their sums.
#include <algorithm>
#include <unordered_set>

#include "platform/ProcessSample.h"
#include "processes/CProcessesView.h"
#include "processes/ProcessCellTexts.h"
#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"

namespace kestrin {

const std::vector<ProcessRecord*>* CProcessesView::UnitMembers(const ProcessRecord* leader) const {
    if (!leader || m_members.empty())
        return nullptr;
    const auto found = m_members.find(leader);
    return found == m_members.end() || found->second.empty() ? nullptr : &found->second;
}

ProcessRecord* CProcessesView::ActingRecord(const RowData* data) {
    if (!data)
        return nullptr;
    return data->process ? data->process : data->record;
}

void CProcessesView::RegroupUnits() {
    if (!IsReady())
        return;
    const std::uint32_t ownPid = KestrinApp().m_dwOwnPid;
    // Every process the view shows: with a row of its own, or below its application's.
    std::vector<ProcessRecord*> shown;
    std::unordered_set<const ProcessRecord*> ownRows;
    for (int row = 0; row < m_model->Count(); ++row) {
        const RowData* data = m_model->Data(row);
        if (data && data->record && data->state != RS_CHILD && ownRows.insert(data->record).second)
            shown.push_back(data->record);
    }
    for (const auto& [leader, members] : m_members) {
        for (ProcessRecord* member : members) {
            if (!ownRows.count(member))
                shown.push_back(member);
        }
    }
    std::unordered_map<QString, std::vector<ProcessRecord*>> units;
    for (ProcessRecord* record : shown) {
        QString key = AppUnitKey(*record, ownPid);
        if (!key.isEmpty())
            units[std::move(key)].push_back(record);
    }
    std::unordered_map<const ProcessRecord*, std::vector<ProcessRecord*>> next;
    std::unordered_set<const ProcessRecord*> led;
    for (auto& [key, processes] : units) {
        if (processes.size() < 2)
            continue;
        const std::size_t lead = UnitLeader(processes);
        ProcessRecord* leader = processes[lead];
        processes.erase(processes.begin() + static_cast<std::ptrdiff_t>(lead));
        std::sort(processes.begin(), processes.end(),
                  [](const ProcessRecord* a, const ProcessRecord* b) { return a->pid < b->pid; });
        led.insert(processes.begin(), processes.end());
        next.emplace(leader, std::move(processes));
    }
    if (next == m_members)
        return;
    // The application rows whose processes changed show another name and children.
    std::unordered_set<const ProcessRecord*> changed;
    for (const auto& [leader, members] : m_members) {
        const auto found = next.find(leader);
        if (found == next.end() || found->second != members)
            changed.insert(leader);
    }
    for (const auto& [leader, members] : next) {
        const auto found = m_members.find(leader);
        if (found == m_members.end() || found->second != members)
            changed.insert(leader);
    }
    // A process no longer leading sorts by its own figures again. Every changed one is
    // alive: a leader that ended left the map before.
    for (const ProcessRecord* record : changed) {
        if (record && !next.count(record))
            const_cast<ProcessRecord*>(record)->leadsApp = false;
    }
    m_members = std::move(next);

    const bool deferred = m_bDeferSort;
    m_bDeferSort = true;
    std::unordered_set<const ProcessRecord*> reopen;
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        RowData* data = m_model->Data(row);
        if (!data || !data->record || data->state == RS_CHILD)
            continue;
        if (led.count(data->record)) {
            CollapseRow(row, false);
            CountRow(data->group, -1);
            m_model->DeleteRow(row);
        } else if (changed.count(data->record) && data->state == RS_EXPANDED) {
            CollapseRow(row, false);
            reopen.insert(data->record);
        }
    }
    // A process no longer below another (its unit's other processes ended, or it left)
    // has its own row again.
    for (ProcessRecord* record : shown) {
        if (!led.count(record) && !ownRows.count(record))
            InsertProcessRowSorted(record);
    }
    for (int row = 0; row < m_model->Count(); ++row) {
        RowData* data = m_model->Data(row);
        if (!data || !data->record || data->state == RS_CHILD || !changed.count(data->record))
            continue;
        if (UnitMembers(data->record) && data->state == RS_LEAF)
            data->state = RS_COLLAPSED;
        SetRowName(row, *data);
        WriteAppCells(row, *data->record);
        if (reopen.count(data->record))
            ExpandRow(row, false);
    }
    m_bDeferSort = deferred;
    if (!m_bDeferSort)
        SortRows();
    UpdateGroupHeaders();
    m_list->viewport()->update();
}

int CProcessesView::AddMemberRows(int row, RowData* parent) {
    const std::vector<ProcessRecord*>* members = UnitMembers(parent->record);
    if (!members)
        return 0;
    int added = 0;
    for (ProcessRecord* member : *members) {
        const int position = row + 1 + added;
        // The row carries its application's record, which it sorts with.
        RowData* child = AddRow(parent->record, position, false, false);
        child->process = member;
        child->state = RS_CHILD;
        child->group = parent->group;
        child->iconIndex = member->iconIndex;
        // One that only borrowed the application's name for a row of its own shows its
        // own program here, beside the application's.
        QString name = member->appProgram.isEmpty() ? DisplayName(*member) : QString();
        if (name.isEmpty())
            name = member->name;
        m_model->SetText(position, kColName, name);
        m_model->SetText(position, kColProcessName, member->name);
        m_model->SetText(position, kColPid, QString::number(member->pid));
        m_model->SetText(position, kColCommandLine, member->commandLine);
        m_model->SetText(position, kColPublisher, m_model->Text(row, kColPublisher));
        m_model->SetText(position, kColCpu, FormatCpuCell(member->cpuPercent));
        for (int column : {kColMemory, kColDisk, kColNetwork})
            m_model->SetText(position, column, ResourceCellText(column, *member));
        ++added;
    }
    return added;
}

bool CProcessesView::SampleOnce(ProcessRecord& record, std::uint64_t now, bool networkShown) {
    if (record.viewSampleTick == m_nTicks)
        return false;
    record.viewSampleTick = m_nTicks;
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
    return sampled.memoryRead;
}

void CProcessesView::WriteAppCells(int row, ProcessRecord& leader) {
    const std::vector<ProcessRecord*>* members = UnitMembers(&leader);
    leader.leadsApp = members != nullptr;
    if (!members)
        return;
    const AppFigures sum = SumFigures(leader, *members);
    leader.appCpuPercent = sum.cpuPercent;
    leader.appPrivateWorkingSetKB = sum.privateWorkingSetKB;
    leader.appDiskRate = sum.diskRate;
    leader.appNetworkRate = sum.networkRate;
    m_model->SetText(row, kColCpu, FormatCpuCell(std::min(sum.cpuPercent, 100.0)));
    for (int column : {kColMemory, kColDisk, kColNetwork})
        m_model->SetText(row, column, ResourceCellText(column, sum));
}

}  // namespace kestrin
