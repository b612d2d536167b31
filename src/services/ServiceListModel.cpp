/*
 * Keeps the Services list's rows in one vector, and maps each service name to a stable slot and
 * each slot to the row it sits on now, so finding a row by name stays a hash lookup while rows
 * move. SetServices loads the first listing with one reset and compares later listings against the
 * rows it has. ApplyChanges updates rows in place and puts new ones at the top, at their sorted
 * place, or at the end followed by one full resort. Every move, insertion or removal is wrapped in
 * Qt's begin/end notifications and then calls Reindex for the rows that shifted. Comparisons read
 * the cached name and key strings, so KeyOf must run again whenever a row's facts, its pending
 * state or the sort column change.
 */
#include "services/ServiceListModel.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include <QSize>

#include "services/ServiceTexts.h"

namespace kestrin {

namespace {

QString NameOf(const platform::ServiceInfo& info) {
    return QString::fromStdString(info.name);
}

// Only these fields decide whether a row has changed. A listing that differs from the row in other
// fields only leaves the row, its key and its place as they are, and emits no dataChanged.
bool SameFacts(const platform::ServiceInfo& a, const platform::ServiceInfo& b) {
    return a.pid == b.pid && a.state == b.state && a.startType == b.startType &&
           a.description == b.description && a.binaryPath == b.binaryPath;
}

}  // namespace

// The table is flat: only the invisible root has rows, so any valid parent gets zero.
int ServiceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ServiceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString ServiceListModel::Title(int column) {
    static const char* const kTitles[kColumnCount] = {"Name",   "PID",        "Description",
                                                      "Status", "Start type", "Group"};
    return column >= 0 && column < kColumnCount ? QString::fromLatin1(kTitles[column]) : QString();
}

QString ServiceListModel::Cell(int row, int column) const {
    return CellOf(RowAt(row), column);
}

QString ServiceListModel::CellOf(const Row& r, int column) {
    switch (column) {
        case kName:
            return NameOf(r.info);
        case kPid:
            // A pid of 0 leaves the cell empty instead of showing 0.
            return r.info.pid != 0 ? QString::number(r.info.pid) : QString();
        case kDescription:
            // Invalid UTF-8 shows as replacement characters, never as garbage.
            return QString::fromStdString(r.info.description);
        case kStatus:
            // A job the user started outranks the state the source reports until SetPending clears
            // it, so after Start the cell reads Starting even while the last reading still says
            // Stopped.
            if (r.pending == Pending::kStarting)
                return QStringLiteral("Starting");
            if (r.pending == Pending::kStopping)
                return QStringLiteral("Stopping");
            return ServiceStateText(r.info.state);
        case kStartType:
            return StartTypeText(r.info.startType);
        case kGroup:
            return ServiceGroup(r.info.binaryPath);
        default:
            return {};
    }
}

QVariant ServiceListModel::data(const QModelIndex& index, int role) const {
    // A stale index past the last row gets an empty value instead of reading outside m_rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::SizeHintRole)
        return QSize(0, kRowHeight);
    if (role != Qt::DisplayRole)
        return {};
    return Cell(index.row(), index.column());
}

QVariant ServiceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return Title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// Worked case with sorting by PID: two services with pid 0 tie, then compare by their names
// ignoring case. Names that differ only in case, such as "abc" and "ABC", then fall to a byte
// comparison of info.name. Descending only flips the final sign, so ties break the same way, in
// reverse.
bool ServiceListModel::Less(const Row& a, const Row& b) const {
    // Equal keys fall through to the name, which is unique: a strict weak order.
    int order = 0;
    if (m_nSortColumn == kPid) {
        order = a.info.pid < b.info.pid ? -1 : a.info.pid > b.info.pid ? 1 : 0;
    } else if (m_nSortColumn != kName) {
        order = QString::compare(a.key, b.key, Qt::CaseInsensitive);
    }
    if (order == 0)
        order = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    if (order == 0)
        order = a.info.name.compare(b.info.name);
    return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

// Name and PID sort without a key, because Less reads name and pid directly. For them, and when no
// column is sorted, the key stays empty and no cell text is built.
QString ServiceListModel::KeyOf(const Row& row) const {
    if (m_nSortColumn < 0 || m_nSortColumn == kName || m_nSortColumn == kPid)
        return {};
    return CellOf(row, m_nSortColumn);
}

void ServiceListModel::sort(int column, Qt::SortOrder order) {
    if (column >= kColumnCount)
        return;
    // No column: rows stay where they are and new ones go to the top.
    m_nSortColumn = std::max(column, -1);
    m_sortOrder = order;
    Resort();
}

void ServiceListModel::Resort() {
    // Keys are refreshed before the early return so they always match the current column. With no
    // sort column every key becomes empty.
    for (Row& row : m_rows)
        row.key = KeyOf(row);
    if (m_nSortColumn < 0 || m_rows.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Sorting a permutation of indexes instead of the rows keeps each row's old position, which
    // the persistent indexes need after the move.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return Less(m_rows[a], m_rows[b]); });
    std::vector<int> newRowOf(m_rows.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // newRowOf maps old row to new row. If order is {2,0,1}, old row 2 becomes row 0, old row
        // 0 becomes row 1 and old row 1 becomes row 2.
        newRowOf[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    // Any row may have moved, so every slot entry is rewritten before anything looks up a name.
    Reindex(0, rowCount() - 1);
    // The selection and current row follow their services.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // The persistent indexes still hold the old row numbers here, which is why newRowOf is indexed
    // by them.
    for (const QModelIndex& index : before)
        after << createIndex(newRowOf[index.row()], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Rewrites the slot-to-row entries of rows first..last; callers pass the span whose positions
// changed. When last < first, as with Reindex(0, -1) on an empty model, nothing is written.
void ServiceListModel::Reindex(int first, int last) {
    for (int i = first; i <= last; ++i)
        m_rowOfSlot[static_cast<std::size_t>(m_rows[i].slot)] = i;
}

// The name goes into m_slotOf at once, and the slot's row entry stays -1 until Reindex runs after
// the insertion. That is how SetServices and ApplyChanges drop a second entry with the same name
// in one batch. Freed slots are reused, so m_rowOfSlot never grows past the largest number of rows
// held at once.
ServiceListModel::Row ServiceListModel::MakeRow(const platform::ServiceInfo& info) {
    Row row{info, Pending::kNone, NameOf(info), {}, -1};
    row.key = KeyOf(row);
    if (!m_freeSlots.empty()) {
        row.slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        row.slot = static_cast<int>(m_rowOfSlot.size());
        m_rowOfSlot.push_back(-1);
    }
    m_slotOf[info.name] = row.slot;
    return row;
}

void ServiceListModel::Place(int s) {
    const int n = rowCount();
    const Row& moved = m_rows[s];
    // With no sort column a changed row keeps its place.
    if (m_nSortColumn < 0)
        return;
    // Every other row is in order, so a binary search among them finds the place.
    const auto less = [this](const Row& a, const Row& b) { return Less(a, b); };
    // Moving up, for example: rows keyed A,C,D,B with s=3 give B<D. upper_bound over A,C,D returns
    // 1, and the rotate gives A,B,C,D, with rows 1..3 reindexed. upper_bound puts the row after
    // any rows equal to it.
    if (s > 0 && Less(moved, m_rows[s - 1])) {
        const int to = static_cast<int>(
            std::upper_bound(m_rows.begin(), m_rows.begin() + s, moved, less) - m_rows.begin());
        beginMoveRows({}, s, s, {}, to);
        std::rotate(m_rows.begin() + to, m_rows.begin() + s, m_rows.begin() + s + 1);
        Reindex(to, s);
        endMoveRows();
    } else if (s + 1 < n && Less(m_rows[s + 1], moved)) {
        const int before = static_cast<int>(
            std::upper_bound(m_rows.begin() + s + 1, m_rows.end(), moved, less) - m_rows.begin());
        beginMoveRows({}, s, s, {}, before);
        std::rotate(m_rows.begin() + s, m_rows.begin() + s + 1, m_rows.begin() + before);
        Reindex(s, before - 1);
        endMoveRows();
    }
}

// Every existing row moves down by count, so the whole table is reindexed. New rows x,y,z,
// announced in that order, end up as z,y,x at the top.
void ServiceListModel::InsertAtTop(std::vector<Row> rows) {
    if (rows.empty())
        return;
    const int count = static_cast<int>(rows.size());
    beginInsertRows({}, 0, count - 1);
    // The last one announced goes on top.
    std::reverse(rows.begin(), rows.end());
    m_rows.insert(m_rows.begin(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    Reindex(0, rowCount() - 1);
    endInsertRows();
}

// Requires m_rows to be in sort order already. Rows from the insertion point down shift by one,
// hence the reindex to the end.
void ServiceListModel::InsertSorted(Row row) {
    const int at = static_cast<int>(
        std::upper_bound(m_rows.begin(), m_rows.end(), row,
                         [this](const Row& a, const Row& b) { return Less(a, b); }) -
        m_rows.begin());
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    Reindex(at, rowCount() - 1);
    endInsertRows();
}

// The slot goes back to the free list with row -1, so a reused slot starts empty. Rows below the
// removed one move up one place and are reindexed.
void ServiceListModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    const Row& gone = m_rows[row];
    m_slotOf.erase(gone.info.name);
    m_rowOfSlot[static_cast<std::size_t>(gone.slot)] = -1;
    m_freeSlots.push_back(gone.slot);
    m_rows.erase(m_rows.begin() + row);
    Reindex(row, rowCount() - 1);
    endRemoveRows();
}

void ServiceListModel::SetServices(const std::vector<platform::ServiceInfo>& services) {
    // Only an empty model takes the listing through a reset. The maps are cleared so that slot
    // numbers left free by earlier removals start over from 0. Rows keep the listing's order, and
    // any later entry with a name already seen is dropped. Resort then sorts them if a column is
    // chosen.
    if (m_rows.empty()) {
        beginResetModel();
        m_slotOf.clear();
        m_rowOfSlot.clear();
        m_freeSlots.clear();
        m_rows.reserve(services.size());
        for (const platform::ServiceInfo& info : services) {
            if (!m_slotOf.contains(info.name))
                m_rows.push_back(MakeRow(info));
        }
        Reindex(0, rowCount() - 1);
        endResetModel();
        Resort();
        return;
    }
    // A new listing changes rows in place, so the selection and the scroll
    // position stay where the user left them.
    std::unordered_set<std::string> listed;
    for (const platform::ServiceInfo& info : services)
        listed.insert(info.name);
    // Walks from the bottom so that a removal never shifts a row that is still to be checked.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!listed.contains(m_rows[row].info.name))
            RemoveRow(row);
    }
    ApplyChanges(services);
}

void ServiceListModel::UpdateService(const platform::ServiceInfo& info) {
    ApplyChanges({info});
}

void ServiceListModel::ApplyChanges(const std::vector<platform::ServiceInfo>& changes) {
    // Many new rows at once are put in order in one go rather than one by one.
    constexpr std::size_t kFewNewRows = 16;
    std::vector<Row> added;
    for (const platform::ServiceInfo& info : changes) {
        const int row = FindRow(info.name);
        if (row < 0) {
            if (!m_slotOf.contains(info.name))
                added.push_back(MakeRow(info));
            continue;
        }
        Row& r = m_rows[row];
        if (SameFacts(r.info, info))
            continue;
        r.info = info;
        r.key = KeyOf(r);
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
        // Placing each row right after its update keeps every other row in order, which the next
        // change's binary search in Place needs.
        Place(row);
    }
    // 16 new rows or fewer are inserted one by one, each with a binary search. A 17th turns the
    // batch into one append at the end followed by one Resort, which carries the selection along
    // through its persistent-index mapping.
    if (m_nSortColumn < 0) {
        InsertAtTop(std::move(added));
    } else if (added.size() <= kFewNewRows) {
        for (Row& row : added)
            InsertSorted(std::move(row));
    } else {
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        Reindex(first, rowCount() - 1);
        endInsertRows();
        Resort();
    }
}

void ServiceListModel::RemoveService(const QString& name) {
    const int row = FindRow(name);
    if (row >= 0)
        RemoveRow(row);
}

// The pending state is the Status cell, which may be the sort key, so the key is rebuilt and the
// row placed again. Setting the same value again does nothing.
void ServiceListModel::SetPending(const QString& name, Pending pending) {
    const int row = FindRow(name);
    if (row < 0 || m_rows[row].pending == pending)
        return;
    m_rows[row].pending = pending;
    m_rows[row].key = KeyOf(m_rows[row]);
    emit dataChanged(index(row, kStatus), index(row, kStatus));
    Place(row);
}

int ServiceListModel::FindRow(const QString& name) const {
    return FindRow(name.toStdString());
}

int ServiceListModel::FindRow(const std::string& key) const {
    const auto it = m_slotOf.find(key);
    // An unknown name gives -1. So does a name that MakeRow registered but that has not been
    // inserted yet, because its slot still holds -1.
    return it == m_slotOf.end() ? -1 : m_rowOfSlot[static_cast<std::size_t>(it->second)];
}

}  // namespace kestrin
