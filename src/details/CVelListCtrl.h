#pragma once

#include <QTreeView>
#include <memory>

#include "settings/SettingsRecord.h"

namespace kestrin {

class ProcessTable;
struct ProcessRecord;

// The Details list: rows of 22 pixels drawn by the list itself (grid lines,
// selection, icon, cell texts), and the tracking of which columns lie inside
// the visible width so that painting and sampling skip the others.
class CVelListCtrl : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;

    explicit CVelListCtrl(QWidget* parent = nullptr);

    void SetTable(ProcessTable* table);
    ProcessTable* Table() const { return m_table; }

    // Creates the columns from their settings, in the order they keep; without one,
    // hidden columns move to the far left.
    void InsertColumns(DetailsColumnSetting* columns, int count);
    // The header's arrow on the sorted column; none for a column below 0.
    void ShowSortIndicator(int column, bool descending);
    // Recomputes every column's visible flag; returns the rows' client area.
    QRect UpdateColumnsInView();
    // Shows or hides a column as the column dialog does.
    void SetColumnWidth(int column, int width);

    // The first selected row, or -1.
    int SelectedRow() const;
    // Typed letters find rows by the name column, whichever cell was clicked.
    void keyboardSearch(const QString& search) override;
    // The record of the selected row; null when none is selected.
    std::shared_ptr<ProcessRecord> SelectedRecord() const;

signals:
    void headerClicked(int column);
    // Rows came into view by a scroll or a resize and are about to be painted.
    void rowsExposed();
    void rowContextMenu(const QPoint& globalPos);
    void headerContextMenu(const QPoint& globalPos);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void OnSectionResized(int column, int oldSize, int newSize);
    bool ColumnDrawn(int column) const;

    ProcessTable* m_table = nullptr;
    DetailsColumnSetting* m_pColumns = nullptr;
    int m_nColumns = 0;
    bool m_bScrolling = false;
};

}  // namespace kestrin
