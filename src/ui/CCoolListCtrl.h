#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QTreeView>
#include <functional>
#include <utility>

#include "settings/SettingsRecord.h"
#include "ui/CoolListModel.h"

namespace kestrin {

class CCoolheaderCtrl;

// The grouped list of the Processes and Users tabs. It paints every row itself:
// group headers, expander glyphs and icons, indented window rows, heat-shaded
// resource cells with their edge lines, and the selection and hover highlight.
// It knows nothing of processes: the owning view fills and sorts the rows and
// opens a row when the list reports a click on its expander (UM_TOGGLE_EXPAND,
// posted to the parent widget).
class CCoolListCtrl : public QTreeView {
    Q_OBJECT
public:
    using IconProvider = std::function<QIcon(int iconIndex)>;

    static constexpr int kRowHeight = CoolListModel::kRowHeight;
    static constexpr int kExpanderZone = 28;  // glyph square and click zone
    static constexpr int kLabelSlot = 20;     // small-icon slot before column 0's label

    explicit CCoolListCtrl(QWidget* parent = nullptr);

    CoolListModel* Model() const { return m_model; }
    CCoolheaderCtrl* Header() const { return m_header; }

    // Creates `count` columns titled by string-table entries from `firstStringId` on,
    // sized by their settings, in the order the settings keep; without one, hidden
    // columns collect at the left edge.
    void InsertColumns(ColumnSetting* columns, unsigned firstStringId, int count);
    // The icons of the rows by index; `defaultIcon` stands for index -1.
    void SetRowImageList(IconProvider icons, const QIcon& defaultIcon);
    // Sets every column's visible flag (has a width and lies in view); returns the
    // rows' client rectangle.
    QRect UpdateVisibleColumns();
    // Deletes a row and, when it is open, its window rows.
    void DeleteRow(int row);
    // Painting off and on, as around a batch of changes.
    void SetRedraw(bool on);
    // Gives a column its width in the list and its display position.
    void PlaceColumn(int column, int width, int visualPosition);
    // From now on the first column takes the room the other columns leave free, never
    // less than the width it was given, until the user sizes it.
    void SetFirstColumnFills(bool fills);
    // The width to keep for a column at close: a filling first column keeps the width
    // it was given.
    int KeptWidth(int column) const;

    // A one-line note drawn in the rows' place while the list has no rows.
    void SetEmptyText(const QString& text);
    const QString& EmptyText() const { return m_strEmptyText; }

    int SelectedRow() const;
    // Typed letters find rows by the name column, whichever cell was clicked.
    void keyboardSearch(const QString& search) override;
    // The row's rectangle in client coordinates of the rows.
    QRect RowRect(int row) const;
    // The rows [first, last) whose rectangles meet `client`; rows share one height.
    std::pair<int, int> VisibleRows(const QRect& client) const;

    int m_nHotRow = 0;
    int m_bAllChildColumns = 0;
    int m_bFillToBottom = 1;
    QColor m_crGroupText;

signals:
    void headerClicked(int column);
    void rowContextMenu(const QPoint& globalPos);
    void headerContextMenu(const QPoint& globalPos);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    // Keys step over group header rows, which show no highlight: the row the keyboard
    // lands on is always one the user can see is chosen.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HasWidth(int column) const;
    bool ColumnDrawn(int column) const;
    QRect CellRect(int column, int top) const;
    QRect LabelRect(int column, int top) const;
    void DrawHighlight(QPainter& painter, const QRect& rect, bool hot) const;
    void DrawGlyph(QPainter& painter, const QRect& square, bool opened) const;
    void DrawTexts(QPainter& painter, int row, const RowData* data, int top) const;
    void PostToggle(int row);
    void OnSectionResized(int column, int oldSize, int newSize);
    // Widens the first column over the free room right of the last one, never below
    // the width it was given, unless the user has sized it.
    void FitFirstColumn();

    CoolListModel* m_model;
    CCoolheaderCtrl* m_header;
    ColumnSetting* m_pColumns = nullptr;
    int m_nColumns = 0;
    int m_nFirstColumnFloor = 0;
    bool m_bFirstColumnFills = false;
    bool m_bFirstColumnSized = false;  // by the user
    bool m_bFitting = false;           // a resize of our own is under way
    IconProvider m_hRowImages;
    QIcon m_defaultIcon;
    QFont m_groupFont;
    QString m_strEmptyText;
};

}  // namespace kestrin
