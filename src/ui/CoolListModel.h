#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ui/RowData.h"

namespace kestrin {

// The rows of a grouped list: per row its data and one text per column. Deleting a
// row frees its data; the records the data points at are not touched.
class CoolListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;

    struct Row {
        std::unique_ptr<RowData> data;
        std::vector<QString> cells;
    };
    using RowLess = std::function<bool(const Row&, const Row&)>;

    explicit CoolListModel(QObject* parent = nullptr);

    void SetColumnCount(int count);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetHeaderText(int column, const QString& text);

    int Count() const { return static_cast<int>(m_rows.size()); }
    const Row& At(int row) const { return m_rows[row]; }
    // Null for a row without data or an index out of range.
    RowData* Data(int row) const;
    const QString& Text(int row, int column) const;

    // Inserts a row with its first cell's text at `position` (clamped); returns its index.
    int InsertRow(int position, const QString& text);
    // Inserts a row built beforehand; returns its index.
    int InsertRow(int position, Row row);
    void SetData(int row, std::unique_ptr<RowData> data);
    void SetText(int row, int column, const QString& text);
    void DeleteRow(int row);
    void DeleteAllRows();
    // Replaces every row at once.
    void ReplaceRows(std::vector<Row> rows);

    // Stable sort; selection and other persistent indexes follow their rows.
    void Sort(const RowLess& less);

private:
    std::vector<Row> m_rows;
    std::vector<QString> m_headers;
    int m_nColumns = 0;
};

}  // namespace kestrin
