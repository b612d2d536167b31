// The Users view's refresh tick: the figures of the rows on screen and their users' totals.
#include <QStringList>
#include <unordered_map>

#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "procinfo/ResourceTexts.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "users/CUsersView.h"
#include "users/UserRowData.h"
#include "users/UserTexts.h"

namespace kestrin {

namespace {

bool Shown(const ColumnSetting& column) {
    return column.width != 0 && column.visible != 0;
}

}  // namespace

void CUsersView::OnRefresh() {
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
    if (shown.network)
        m_network.Collect();
    const std::uint64_t now = platform::MonotonicTime100ns();

    std::unordered_map<std::string, Totals> totals;
    for (int i = 0; i < m_pTable->Count(); ++i) {
        ProcessRecord& record = *m_pTable->Record(i);
        if (record.pid == platform::kIdlePid || !users.contains(record.userName))
            continue;
        const auto network = shown.network ? m_network.Bytes(record.pid) : std::nullopt;
        const SampledFigures sampled =
            SampleRecordFigures(record, shown, now, m_nProcessors, network, m_paths);
        m_pTable->NoteImageStamp(record, sampled.imageStamp);
        Totals& sum = totals[record.userName.toStdString()];
        sum.cpu += record.cpuPercent;
        sum.memoryKB += record.privateWorkingSetKB;
        sum.disk += record.diskRate;
        sum.network += record.networkRate;
        ++sum.count;
    }

    for (int row = first; row < last; ++row) {
        RowData* data = m_model->Data(row);
        if (!data || !data->record)
            continue;
        if (data->state == RS_CHILD) {
            const ProcessRecord& record = *data->record;
            if (data->iconIndex != record.iconIndex) {
                data->iconIndex = record.iconIndex;
                m_list->viewport()->update(m_list->RowRect(row));
            }
            if (shown.cpu)
                m_model->SetText(row, kColCpu, FormatCpuCell(record.cpuPercent));
            if (shown.memory)
                m_model->SetText(row, kColMemory, FormatMemoryMB(record.privateWorkingSetKB));
            if (shown.disk)
                m_model->SetText(row, kColDisk, FormatDiskRate(record.diskRate));
            if (shown.network)
                m_model->SetText(row, kColNetwork, FormatNetworkRate(record.networkRate));
            continue;
        }
        UserRowData& user = *UserRow(data);
        const Totals& sum = totals[user.session.userName];
        user.processCount = sum.count;
        m_model->SetText(row, kColUser,
                         UserRowName(QString::fromStdString(user.session.userName), sum.count));
        if (shown.cpu)
            m_model->SetText(row, kColCpu, FormatCpuCell(sum.cpu));
        if (shown.memory)
            m_model->SetText(row, kColMemory, FormatMemoryMB(sum.memoryKB));
        if (shown.disk)
            m_model->SetText(row, kColDisk, FormatDiskRate(sum.disk));
        if (shown.network)
            m_model->SetText(row, kColNetwork, FormatNetworkRate(sum.network));
    }
}

}  // namespace kestrin
