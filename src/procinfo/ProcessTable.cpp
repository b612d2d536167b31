#include "procinfo/ProcessTable.h"

#include <QMetaObject>
#include <QSize>
#include <algorithm>
#include <iterator>
#include <numeric>

#include "platform/AppIdentity.h"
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
    return m_icons ? m_icons(m_rows[row]->record->iconIndex) : QIcon();
}

void ProcessTable::RowsChanged(int first, int last) {
    if (first > last || first < 0 || last >= Count())
        return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
}

void ProcessTable::CellsChanged(int row, std::uint64_t columns) {
    if (row < 0 || row >= Count())
        return;
    for (int column = 0; columns != 0; ++column, columns >>= 1) {
        if (columns & 1) {
            const QModelIndex cell = index(row, column);
            emit dataChanged(cell, cell, {Qt::DisplayRole});
        }
    }
}

int ProcessTable::FindRow(const ProcessRecord* record) const {
    if (!record)
        return -1;
    for (std::size_t i = 0; i < m_pids.size(); ++i) {
        if (m_pids[i] == record->pid && m_rows[i]->record.get() == record)
            return static_cast<int>(i);
    }
    return -1;
}

int ProcessTable::FindRowByPid(std::uint32_t pid) const {
    const auto it = std::find(m_pids.begin(), m_pids.end(), pid);
    return it == m_pids.end() ? -1 : static_cast<int>(it - m_pids.begin());
}

void ProcessTable::InsertAtTop(std::shared_ptr<ProcessRecord> record) {
    std::vector<std::shared_ptr<ProcessRecord>> one;
    one.push_back(std::move(record));
    InsertAtTop(std::move(one));
}

void ProcessTable::InsertAtTop(std::vector<std::shared_ptr<ProcessRecord>> records) {
    if (records.empty())
        return;
    const auto count = static_cast<std::ptrdiff_t>(records.size());
    beginInsertRows({}, 0, static_cast<int>(count) - 1);
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<std::uint32_t> pids;
    rows.reserve(records.size());
    pids.reserve(records.size());
    for (std::shared_ptr<ProcessRecord>& record : records) {
        auto row = std::make_unique<Row>();
        row->cells.Set(0, record->name);
        row->countedName = record->name;
        ++m_nameCounts[row->countedName];
        pids.push_back(record->pid);
        row->record = std::move(record);
        rows.push_back(std::move(row));
    }
    m_rows.insert(m_rows.begin(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    m_pids.insert(m_pids.begin(), pids.begin(), pids.end());
    endInsertRows();
}

std::shared_ptr<ProcessRecord> ProcessTable::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    std::unique_ptr<Row> removed = std::move(m_rows[row]);
    m_rows.erase(m_rows.begin() + row);
    m_pids.erase(m_pids.begin() + row);
    if (auto it = m_nameCounts.find(removed->countedName); it != m_nameCounts.end() && --*it <= 0)
        m_nameCounts.erase(it);
    endRemoveRows();
    return std::move(removed->record);
}

void ProcessTable::Sort(
    const std::function<bool(const ProcessRecord&, const ProcessRecord&)>& less) {
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return less(*m_rows[static_cast<std::size_t>(a)]->record,
                    *m_rows[static_cast<std::size_t>(b)]->record);
    });
    Reorder(order);
}

void ProcessTable::Reorder(const std::vector<int>& order) {
    if (order.size() != m_rows.size())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::size_t count = m_rows.size();
    m_newRowOf.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_newRowOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    std::vector<std::unique_ptr<Row>> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i] = std::move(m_rows[static_cast<std::size_t>(order[i])]);
        m_pids[i] = rows[i]->record->pid;
    }
    m_rows = std::move(rows);

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.push_back(
            this->index(m_newRowOf[static_cast<std::size_t>(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProcessTable::NoteImageStamp(ProcessRecord& record,
                                  const std::optional<platform::ProcessImageStamp>& seen) {
    if (!seen || !record.imageStamp || record.refillPending ||
        !platform::HasStartedProgramSince(*record.imageStamp, *seen)) {
        return;
    }
    RequestRefill(record);
}

void ProcessTable::NoteAppUnit(ProcessRecord& record, const std::string& unitSeen) {
    // Before the first fill the attributes are still to come anyway.
    if (!record.filled || record.refillPending)
        return;
    const std::string& known = record.appUnit ? record.appUnit->unit : std::string();
    if (unitSeen != known)
        RequestRefill(record);
}

void ProcessTable::RequestRefill(ProcessRecord& record) {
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
