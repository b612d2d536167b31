#pragma once

#include <QAbstractTableModel>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Services.h"

namespace kestrin {

// The rows of the Services list. The first listing shows in its own order (by
// name); services that appear later go to the top until the user sorts by a
// column; a sorted list keeps its order as rows change. A changed row moves to
// where the sort puts it and the others stay, so bursts of changes cost a few
// comparisons each and the selection follows its services.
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
        // Kept by the model so that comparing rows builds no strings: the name
        // as text and the cell of the sort column.
        QString name;
        QString key;
        int slot = -1;  // in m_rowOfSlot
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
    // Updates or adds the rows of many services at once (one name at most once).
    void ApplyChanges(const std::vector<platform::ServiceInfo>& changes);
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
    QString KeyOf(const Row& row) const;
    // Moves the row whose key changed to where the sort puts it.
    void Place(int row);
    void InsertAtTop(std::vector<Row> rows);
    void InsertSorted(Row row);
    Row MakeRow(const platform::ServiceInfo& info);
    void RemoveRow(int row);
    void Reindex(int first, int last);

    std::vector<Row> m_rows;
    // Name -> slot -> row: moving rows rewrites integers, not hash entries.
    std::unordered_map<std::string, int> m_slotOf;
    std::vector<int> m_rowOfSlot;
    std::vector<int> m_freeSlots;
    int m_nSortColumn = -1;  // -1: the listing's own order
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace kestrin
