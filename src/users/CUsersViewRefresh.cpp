// The Users view's refresh tick: the figures of the rows on screen and their users' totals.
#include <QStringList>
#include <algorithm>
#include <unordered_map>

#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "procinfo/ResourceShares.h"
#include "procinfo/ResourceTexts.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "users/CUsersView.h"
#include "users/UserRowData.h"
#include "users/UserTexts.h"

namespace kestrin {

namespace {

// A column counts as shown only when it is visible and has a non-zero width; a column that is not
// shown is neither sampled nor written this tick.
bool Shown(const ColumnSetting& column) {
    return column.width != 0 && column.visible != 0;
}

}  // namespace

void CUsersView::OnRefresh() {
    // When no sessions are listed, account rows follow the process table on every tick, and this
    // runs before the early return below, so a list that starts empty can gain rows on this same
    // tick.
    if (m_bAccountsOnly)
        SyncAccountRows();
    if (!m_pTable || m_model->Count() == 0)
        return;
    const ColumnSetting* columns = KestrinApp().m_settings.userColumns.data();
    ShownFigures shown;
    shown.cpu = Shown(columns[kColCpu]);
    shown.memory = Shown(columns[kColMemory]);
    shown.disk = Shown(columns[kColDisk]);
    shown.network = Shown(columns[kColNetwork]);

    // The users with a row on screen; a user row's totals need all of that user's
    // processes, each sampled once however many rows show it.
    const auto [first, last] = m_list->VisibleRows(m_list->viewport()->rect());
    // Process rows carry their user row's user name, so a visible process row by itself also puts
    // its user in the list; each name enters only once.
    QStringList users;
    for (int row = first; row < last; ++row) {
        const RowData* data = m_model->Data(row);
        if (!data)
            continue;
        const QString user = QString::fromStdString(UserRow(data)->session.userName);
        if (!users.contains(user))
            users << user;
    }
    if (users.isEmpty())
        return;
    // The network counters are gathered once per tick, before the per-process Bytes lookups below
    // read them.
    if (shown.network)
        m_network.Collect();
    const std::uint64_t now = platform::MonotonicTime100ns();
    const AppState& app = KestrinApp();
    // The machine totals are kept in m_machine for CellText, which both this tick and later
    // changes to the share settings use.
    m_machine =
        MachineTotalsOf(app.m_sysInfo, app.m_bPerfReady.load(std::memory_order_acquire) != 0);

    std::unordered_map<std::string, Totals> totals;
    // Every process of a listed user is sampled, whether or not it is visible, because the user's
    // totals need all of them; the idle PID is left out here as it is in CountUserProcesses, so
    // the count in the name cell agrees.
    for (int i = 0; i < m_pTable->Count(); ++i) {
        ProcessRecord& record = *m_pTable->Record(i);
        if (record.pid == platform::kIdlePid || !users.contains(record.userName))
            continue;
        // Network bytes are looked up only when that column is shown; otherwise the sampler gets
        // no value.
        const auto network = shown.network ? m_network.Bytes(record.pid) : std::nullopt;
        const SampledFigures sampled =
            SampleRecordFigures(record, shown, now, m_nProcessors, network, m_paths);
        m_pTable->NoteImageStamp(record, sampled.imageStamp);
        // Sums are keyed by the user name as a std::string, so the user rows can look them up
        // directly by their session's user name.
        Totals& sum = totals[record.userName.toStdString()];
        sum.cpu += record.cpuPercent;
        sum.memoryKB += record.privateWorkingSetKB;
        sum.disk += record.diskRate;
        sum.network += record.networkRate;
        ++sum.count;
    }

    // A second pass over the visible rows writes the figures, now that every record has been
    // sampled and every listed user has been summed.
    for (int row = first; row < last; ++row) {
        RowData* data = m_model->Data(row);
        if (!data || !data->record)
            continue;
        if (data->state == RS_CHILD) {
            const ProcessRecord& record = *data->record;
            // Only a changed icon repaints, and it repaints only this row's rectangle.
            if (data->iconIndex != record.iconIndex) {
                data->iconIndex = record.iconIndex;
                m_list->viewport()->update(m_list->RowRect(row));
            }
            if (shown.cpu)
                m_model->SetText(row, kColCpu, FormatCpuCell(record.cpuPercent));
            if (shown.memory)
                m_model->SetText(row, kColMemory, CellText(kColMemory, record.privateWorkingSetKB));
            if (shown.disk)
                m_model->SetText(row, kColDisk, CellText(kColDisk, record.diskRate));
            if (shown.network)
                m_model->SetText(row, kColNetwork, CellText(kColNetwork, record.networkRate));
            continue;
        }
        UserRowData& user = *UserRow(data);
        // A user with no sampled process gets a zero entry here, so the row shows a count of 0 and
        // zero figures.
        const Totals& sum = totals[user.session.userName];
        user.processCount = sum.count;
        // The sums are stored on the row so that SetResourceShares can show them again without
        // waiting for a tick.
        user.summed = true;
        user.memoryKB = sum.memoryKB;
        user.diskRate = sum.disk;
        user.networkRate = sum.network;
        m_model->SetText(row, kColUser,
                         UserRowName(QString::fromStdString(user.session.userName), sum.count));
        if (shown.cpu)
            // Each figure is a share of the whole machine, read at its own moment
            // and rounded: their sum can pass the whole, which no user can use.
            m_model->SetText(row, kColCpu, FormatCpuCell(std::clamp(sum.cpu, 0.0, 100.0)));
        if (shown.memory)
            m_model->SetText(row, kColMemory, CellText(kColMemory, sum.memoryKB));
        if (shown.disk)
            m_model->SetText(row, kColDisk, CellText(kColDisk, sum.disk));
        if (shown.network)
            m_model->SetText(row, kColNetwork, CellText(kColNetwork, sum.network));
    }
}

// Works on a copy of the tick's machine totals with the physical memory replaced by the current
// total; the column's bit in the share setting decides how the figure is presented, and any column
// other than memory or disk is treated as network.
QString CUsersView::CellText(int column, double figure) const {
    const std::uint8_t shares = KestrinApp().m_settings.userShares;
    MachineTotals machine = m_machine;
    machine.physicalBytes = static_cast<double>(KestrinApp().m_sysInfo.m_ullTotalPhys);
    switch (column) {
        case kColMemory:
            return MemoryCellText(figure, shares & kShareMemory, machine);
        case kColDisk:
            return DiskCellText(figure, shares & kShareDisk, machine);
        default:
            return NetworkCellText(figure, shares & kShareNetwork, machine);
    }
}

void CUsersView::SetResourceShares(std::uint8_t bit, bool share) {
    std::uint8_t& shares = KestrinApp().m_settings.userShares;
    // For example, turning on a bit that is already set, or turning off one that is already clear,
    // gives the same mask and returns without touching any row.
    const std::uint8_t chosen = share ? shares | bit : shares & ~bit;
    if (chosen == shares)
        return;
    shares = chosen;
    // Every row at once, from the figures its cells show; an empty cell (a figure not
    // read yet) stays empty until a tick reads it.
    const int column = bit == kShareMemory ? kColMemory
                       : bit == kShareDisk ? kColDisk
                                           : kColNetwork;
    const auto pick = [column](double memoryKB, double diskRate, double networkRate) {
        return column == kColMemory ? memoryKB : column == kColDisk ? diskRate : networkRate;
    };
    // Every row is visited, not just the visible ones, because rows off screen also keep their
    // cell text.
    for (int row = 0; row < m_model->Count(); ++row) {
        RowData* data = m_model->Data(row);
        if (!data || m_model->Text(row, column).isEmpty())
            continue;
        if (data->state != RS_CHILD) {
            const UserRowData& user = *UserRow(data);
            // A user row that no tick has summed yet has no totals to present again, so its cell
            // is left as it is.
            if (user.summed) {
                m_model->SetText(
                    row, column,
                    CellText(column, pick(user.memoryKB, user.diskRate, user.networkRate)));
            }
        } else if (const ProcessRecord* record = data->record) {
            // Process rows are recomputed from their record's current figures.
            m_model->SetText(row, column,
                             CellText(column, pick(record->privateWorkingSetKB, record->diskRate,
                                                   record->networkRate)));
        }
    }
}

}  // namespace kestrin
