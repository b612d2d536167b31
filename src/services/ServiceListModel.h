#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "platform/Services.h"

namespace kestrin {

// The rows of the Services list. The first listing shows in its own order (by
// name); services that appear later go to the top until the user sorts by a
// column; a sorted list keeps its order as rows change.
class ServiceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;
    enum Column { kName, kPid, kDescription, kStatus, kStartType, kGroup, kColumnCount };
    // A job the user started that has not ended yet.
    enum class Pending { kNone, kStarting, kStopping };

    struct Row {
        platform::ServiceInfo info;
        Pending pending = Pending::kNone;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // Makes the rows those of the listing: updates, adds at the top, removes.
    void SetServices(const std::vector<platform::ServiceInfo>& services);
    // Updates the service's row, or adds it at the top.
    void UpdateService(const platform::ServiceInfo& info);
    void RemoveService(const QString& name);
    void SetPending(const QString& name, Pending pending);

    int FindRow(const QString& name) const;
    // By the name's bytes as the source gave them, which need not be UTF-8.
    int FindRow(const std::string& name) const;
    const Row& RowAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    QString Cell(int row, int column) const;
    static QString CellOf(const Row& row, int column);
    static QString Title(int column);

private:
    bool Less(const Row& a, const Row& b) const;
    void Resort();

    std::vector<Row> m_rows;
    int m_nSortColumn = -1;  // -1: the listing's own order
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace kestrin
