/*
 * Holds a flat table model in which each row owns an optional RowData and one text per column. Qt
 * views read the model through rowCount, columnCount, data and headerData. The program edits it
 * through the capitalized methods, and each of those wraps its change in the matching Qt begin/end
 * calls or signals so attached views and persistent indexes stay in step. Cells are resized
 * whenever rows enter or the column count changes, so every row holds exactly m_nColumns texts and
 * the accessors only need bounds checks.
 */
#include "ui/CoolListModel.h"

#include <QSize>
#include <algorithm>
#include <numeric>

namespace kestrin {
namespace {
// Text returns a reference, so out-of-range cells need an empty string with static lifetime to
// point at.
const QString kNoText;
}

CoolListModel::CoolListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CoolListModel::SetColumnCount(int count) {
    beginResetModel();
    // A negative count becomes 0. Shrinking drops the texts past the new count, and growing adds
    // empty ones. A full reset covers headers and cells at once.
    m_nColumns = std::max(0, count);
    m_headers.resize(m_nColumns);
    for (Row& row : m_rows)
        row.cells.resize(m_nColumns);
    endResetModel();
}

int CoolListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, so views never treat a row as a tree node.
    return parent.isValid() ? 0 : Count();
}

int CoolListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_nColumns;
}

QVariant CoolListModel::data(const QModelIndex& index, int role) const {
    // A stale index can still point past the current rows or columns after a deletion, so both are
    // checked again here.
    if (!index.isValid() || index.row() >= Count() || index.column() >= m_nColumns)
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].cells[index.column()];
    // Every cell asks for a height of kRowHeight (28). The width of 0 leaves the width to the
    // view.
    if (role == Qt::SizeHintRole)
        return QSize(0, kRowHeight);
    return {};
}

QVariant CoolListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and roles other than display get an empty QVariant, so the view falls back
    // to its defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_nColumns) {
        return {};
    }
    return m_headers[section];
}

void CoolListModel::SetHeaderText(int column, const QString& text) {
    if (column < 0 || column >= m_nColumns)
        return;
    m_headers[column] = text;
    // Out-of-range columns are ignored without a signal. Otherwise only this one section is
    // reported changed.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// The pointer does not own the data. It dangles once the row is deleted or SetData replaces the
// data.
RowData* CoolListModel::Data(int row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return m_rows[row].data.get();
}

const QString& CoolListModel::Text(int row, int column) const {
    if (row < 0 || row >= Count() || column < 0 || column >= m_nColumns)
        return kNoText;
    return m_rows[row].cells[column];
}

int CoolListModel::InsertRow(int position, const QString& text) {
    Row row;
    row.cells.resize(m_nColumns);
    // With zero columns the row has no cells, so the text is dropped.
    if (m_nColumns > 0)
        row.cells[0] = text;
    return InsertRow(position, std::move(row));
}

int CoolListModel::InsertRow(int position, Row row) {
    // The position is clamped into the valid range. For example, -5 becomes 0, and 99 with 3 rows
    // becomes 3, which appends the row; callers should use the returned index.
    position = std::clamp(position, 0, Count());
    // A row built with the wrong number of cells is padded or cut to the column count.
    row.cells.resize(m_nColumns);
    beginInsertRows({}, position, position);
    m_rows.insert(m_rows.begin() + position, std::move(row));
    endInsertRows();
    return position;
}

void CoolListModel::SetData(int row, std::unique_ptr<RowData> data) {
    if (row < 0 || row >= Count())
        return;
    // The previous RowData is freed here. No dataChanged is emitted because data() never shows
    // RowData.
    m_rows[row].data = std::move(data);
}

void CoolListModel::SetText(int row, int column, const QString& text) {
    if (row < 0 || row >= Count() || column < 0 || column >= m_nColumns)
        return;
    QString& cell = m_rows[row].cells[column];
    // An unchanged text returns early, so views are not asked to repaint the cell.
    if (cell == text)
        return;
    cell = text;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

void CoolListModel::DeleteRow(int row) {
    if (row < 0 || row >= Count())
        return;
    beginRemoveRows({}, row, row);
    // Erasing the Row destroys its unique_ptr and so frees its RowData.
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CoolListModel::DeleteAllRows() {
    // An empty vector goes through ReplaceRows, so views get one reset instead of one signal per
    // row.
    ReplaceRows({});
}

void CoolListModel::ReplaceRows(std::vector<Row> rows) {
    beginResetModel();
    // The old rows, and their RowData, are freed by this assignment inside the reset bracket.
    m_rows = std::move(rows);
    for (Row& row : m_rows)
        row.cells.resize(m_nColumns);
    endResetModel();
}

void CoolListModel::Sort(const RowLess& less) {
    const auto rowLess = [&less](const Row& a, const Row& b) { return less(a, b); };
    // If the order is unchanged, the method returns before any layout signals, so views do not lay
    // out or remap anything.
    if (std::is_sorted(m_rows.begin(), m_rows.end(), rowLess))
        return;

    // order[i] ends up as the old index of the row that belongs at position i. The stable sort
    // keeps equal rows in their current relative order. For example, keys [c, a, b] give order [1,
    // 2, 0].
    std::vector<int> order(m_rows.size());  // new position -> old position
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this, &less](int a, int b) { return less(m_rows[a], m_rows[b]); });

    // This must be emitted before any row moves, so views can record their state against the old
    // layout.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPosition(order.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // This builds the inverse of order. For order [1, 2, 0], newPosition becomes [2, 0, 1],
        // meaning old row 0 now sits at 2.
        newPosition[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    // Persistent indexes still carry their old row numbers. Each one is remapped to the same
    // column at that row's new position.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.push_back(index(newPosition[old.row()], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace kestrin
