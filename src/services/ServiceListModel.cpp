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

bool SameFacts(const platform::ServiceInfo& a, const platform::ServiceInfo& b) {
    return a.pid == b.pid && a.state == b.state && a.startType == b.startType &&
           a.description == b.description && a.binaryPath == b.binaryPath;
}

}  // namespace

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
            return r.info.pid != 0 ? QString::number(r.info.pid) : QString();
        case kDescription:
            // Invalid UTF-8 shows as replacement characters, never as garbage.
            return QString::fromStdString(r.info.description);
        case kStatus:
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

bool ServiceListModel::Less(const Row& a, const Row& b) const {
    // Equal keys fall through to the name, which is unique: a strict weak order.
    int order = 0;
    if (m_nSortColumn == kPid) {
        order = a.info.pid < b.info.pid ? -1 : a.info.pid > b.info.pid ? 1 : 0;
    } else if (m_nSortColumn != kName) {
        order = QString::compare(CellOf(a, m_nSortColumn), CellOf(b, m_nSortColumn),
                                 Qt::CaseInsensitive);
    }
    if (order == 0)
        order = QString::compare(NameOf(a.info), NameOf(b.info), Qt::CaseInsensitive);
    if (order == 0)
        order = a.info.name.compare(b.info.name);
    return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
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
    if (m_nSortColumn < 0 || m_rows.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return Less(m_rows[a], m_rows[b]); });
    std::vector<int> newRowOf(m_rows.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRowOf[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    // The selection and current row follow their services.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << createIndex(newRowOf[index.row()], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ServiceListModel::SetServices(const std::vector<platform::ServiceInfo>& services) {
    if (m_rows.empty()) {
        beginResetModel();
        m_rows.reserve(services.size());
        for (const platform::ServiceInfo& info : services)
            m_rows.push_back(Row{info, Pending::kNone});
        endResetModel();
        Resort();
        return;
    }
    // A new listing changes rows in place, so the selection and the scroll
    // position stay where the user left them.
    std::unordered_set<std::string> listed;
    for (const platform::ServiceInfo& info : services)
        listed.insert(info.name);
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!listed.contains(m_rows[row].info.name)) {
            beginRemoveRows({}, row, row);
            m_rows.erase(m_rows.begin() + row);
            endRemoveRows();
        }
    }
    for (const platform::ServiceInfo& info : services) {
        const int row = FindRow(info.name);
        if (row < 0) {
            beginInsertRows({}, 0, 0);
            m_rows.insert(m_rows.begin(), Row{info, Pending::kNone});
            endInsertRows();
        } else if (!SameFacts(m_rows[row].info, info)) {
            m_rows[row].info = info;
            emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
        }
    }
    Resort();
}

void ServiceListModel::UpdateService(const platform::ServiceInfo& info) {
    const int row = FindRow(info.name);
    if (row < 0) {
        beginInsertRows({}, 0, 0);
        m_rows.insert(m_rows.begin(), Row{info, Pending::kNone});
        endInsertRows();
    } else {
        m_rows[row].info = info;
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
    Resort();
}

void ServiceListModel::RemoveService(const QString& name) {
    const int row = FindRow(name);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void ServiceListModel::SetPending(const QString& name, Pending pending) {
    const int row = FindRow(name);
    if (row < 0 || m_rows[row].pending == pending)
        return;
    m_rows[row].pending = pending;
    emit dataChanged(index(row, kStatus), index(row, kStatus));
    if (m_nSortColumn == kStatus)
        Resort();
}

int ServiceListModel::FindRow(const QString& name) const {
    return FindRow(name.toStdString());
}

int ServiceListModel::FindRow(const std::string& key) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].info.name == key)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kestrin
