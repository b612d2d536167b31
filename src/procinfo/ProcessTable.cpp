#include "procinfo/ProcessTable.h"

#include <QMetaObject>
#include <QSize>
#include <algorithm>

#include "ui/StringTable.h"

namespace kestrin {
namespace {
constexpr unsigned kFirstDetailsHeader = 101;
constexpr int kRowHeight = 22;
}  // namespace

ProcessTable::ProcessTable(QObject* parent) : QAbstractTableModel(parent) {}

int ProcessTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int ProcessTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kDetailsColumnCount);
}

QVariant ProcessTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return Cell(index.row(), index.column());
        case Qt::DecorationRole:
            return index.column() == 0 ? QVariant(RowIcon(index.row())) : QVariant();
        case Qt::SizeHintRole:
            return QSize(0, kRowHeight);
        default:
            return {};
    }
}

QVariant ProcessTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (m_rightAligned[section] ? Qt::AlignRight : Qt::AlignLeft));
    }
    return role == Qt::DisplayRole ? QVariant(LoadString(kFirstDetailsHeader + section))
                                   : QVariant();
}

QIcon ProcessTable::RowIcon(int row) const {
    return m_icons ? m_icons(m_rows[row].record->iconIndex) : QIcon();
}

void ProcessTable::RowsChanged(int first, int last) {
    if (first > last || first < 0 || last >= Count())
        return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
}

int ProcessTable::FindRow(const ProcessRecord* record) const {
    for (int i = 0; i < Count(); ++i) {
        if (m_rows[i].record.get() == record)
            return i;
    }
    return -1;
}

int ProcessTable::FindRowByPid(std::uint32_t pid) const {
    for (int i = 0; i < Count(); ++i) {
        if (m_rows[i].record->pid == pid)
            return i;
    }
    return -1;
}

void ProcessTable::InsertAtTop(std::shared_ptr<ProcessRecord> record) {
    beginInsertRows({}, 0, 0);
    Row row{std::move(record), {}};
    row.cells[0] = row.record->name;
    m_rows.insert(m_rows.begin(), std::move(row));
    endInsertRows();
}

std::shared_ptr<ProcessRecord> ProcessTable::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    std::shared_ptr<ProcessRecord> record = std::move(m_rows[row].record);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return record;
}

void ProcessTable::Sort(
    const std::function<bool(const ProcessRecord&, const ProcessRecord&)>& less) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<const ProcessRecord*> owners;
    owners.reserve(before.size());
    for (const QModelIndex& index : before)
        owners.push_back(Record(index.row()));

    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&less](const Row& a, const Row& b) { return less(*a.record, *b.record); });

    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        after.push_back(index(FindRow(owners[i]), before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProcessTable::NoteImageStamp(ProcessRecord& record,
                                  const std::optional<platform::ProcessImageStamp>& seen) {
    if (!seen || !record.imageStamp || record.refillPending ||
        !platform::HasStartedProgramSince(*record.imageStamp, *seen)) {
        return;
    }
    record.refillPending = true;
    // Queued: the caller is in the middle of its rows.
    QMetaObject::invokeMethod(
        this, [this, serial = record.serial] { emit programChanged(serial); },
        Qt::QueuedConnection);
}

void ProcessTable::NotifyRefilled(const std::shared_ptr<ProcessRecord>& record) {
    emit recordRefilled(record);
}

}  // namespace kestrin
