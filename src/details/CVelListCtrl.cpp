/*
 * Shows the process table as a flat owner-drawn view: drawRow paints the selection, the name
 * column's icon and elided cell texts, and paintEvent adds a grid line at each section's right
 * edge. InsertColumns keeps a pointer to the caller's column settings, and UpdateColumnsInView
 * writes each column's visible flag into them; ColumnDrawn reads those flags so painting skips
 * columns outside the viewport. Scrolling and resizing set m_bScrolling around a synchronous
 * repaint, so every column with a width is painted until the flags are recomputed. Hidden columns
 * are zero-width sections that the list keeps closed against header resizes and double clicks.
 */
#include "details/CVelListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include "details/CVelHeaderCtrl.h"
#include "procinfo/ProcessTable.h"
#include "settings/ColumnOrder.h"
#include "ui/ColumnPlacement.h"
#include "ui/ItemHighlight.h"
#include "ui/OwnerDrawnList.h"

namespace kestrin {
namespace {

const QColor kGridLine(235, 244, 254);
constexpr int kCellPadding = 6;
// Column 0's icon is painted this far left of where its text starts: with the 22-pixel slot and 6
// pixels of padding, 28 − 25 puts the icon 3 pixels into the section.
constexpr int kIconOffset = 25;
// The first column's label starts after the row's 22-pixel image slot.
constexpr int kImageSlot = 22;

}  // namespace

CVelListCtrl::CVelListCtrl(QWidget* parent) : QTreeView(parent) {
    SetUpOwnerDrawnList(*this);
    setIconSize(QSize(16, 16));
    // Replaced before any section setting: a new header starts from Qt's defaults.
    setHeader(new CVelHeaderCtrl(this));
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setHighlightSections(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setMinimumSectionSize(0);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionClicked, this, &CVelListCtrl::headerClicked);
    connect(header(), &QHeaderView::sectionResized, this, &CVelListCtrl::OnSectionResized);
}

void CVelListCtrl::SetTable(ProcessTable* table) {
    m_table = table;
    setModel(table);
}

void CVelListCtrl::InsertColumns(DetailsColumnSetting* columns, int count) {
    QHeaderView* head = header();
    // An empty order means none is stored; then the loop below moves each hidden column to visual
    // position 0 itself.
    const std::vector<int> order = StoredColumnOrder(columns, count);
    for (int i = 0; i < count; ++i) {
        // An align value of 2 means right-aligned, the same test drawRow uses for the cell text.
        if (m_table)
            m_table->SetColumnRightAligned(i, columns[i].align == 2);
        head->resizeSection(i, columns[i].width);
        // A hidden column keeps its place with no width and cannot be pulled open.
        head->setSectionResizeMode(
            i, columns[i].width == 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
        if (columns[i].width == 0 && order.empty())
            head->moveSection(head->visualIndex(i), 0);
    }
    ApplyColumnOrder(*head, order);
    // The array is kept, not copied: it must outlive the list, which writes the visible flags into
    // it and reads widths and alignment from it.
    m_pColumns = columns;
    m_nColumns = count;
}

void CVelListCtrl::ShowSortIndicator(int column, bool descending) {
    header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CVelListCtrl::SetColumnWidth(int column, int width) {
    header()->setSectionResizeMode(column,
                                   width == 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
    header()->resizeSection(column, width);
}

// A column is visible when its section overlaps the viewport horizontally, in viewport coordinates
// after subtracting the scroll offset. With a 500-pixel viewport (left 0, right 499) and offset
// 150, a section at 600 that is 100 wide starts at 450 and is visible; one at 700 starts at 550
// and is not.
QRect CVelListCtrl::UpdateColumnsInView() {
    const QRect client = viewport()->rect();
    if (!m_pColumns)
        return client;
    const int offset = header()->offset();
    for (int i = 0; i < m_nColumns; ++i) {
        DetailsColumnSetting& column = m_pColumns[i];
        const int width = header()->sectionSize(i);
        if (width == 0) {
            column.visible = 0;
            continue;
        }
        const int left = header()->sectionPosition(i) - offset;
        column.visible = (left < client.right() + 1 && left + width > client.left()) ? 1 : 0;
    }
    return client;
}

int CVelListCtrl::SelectedRow() const {
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::shared_ptr<ProcessRecord> CVelListCtrl::SelectedRecord() const {
    const int row = SelectedRow();
    return row >= 0 && m_table ? m_table->SharedRecord(row) : nullptr;
}

void CVelListCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // In single selection the view would select the row that moves into the
    // removed one's place: a process the user never chose. A removed row takes the
    // selection and the current row with it.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() >= start && current.row() <= end) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

// Zero-width sections are never drawn; otherwise every column is drawn while scrolling or without
// settings, and only the columns flagged visible the rest of the time.
bool CVelListCtrl::ColumnDrawn(int column) const {
    if (header()->sectionSize(column) == 0)
        return false;
    return m_bScrolling || !m_pColumns || m_pColumns[column].visible;
}

void CVelListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // The highlight spans the whole viewport width, so it also covers the space right of the last
    // section.
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent())) {
        DrawItemHighlight(*painter, row, ItemHighlight::kSelected);
    }
    if (!m_table)
        return;
    painter->setPen(palette().color(QPalette::Text));
    const int offset = header()->offset();
    const QFontMetrics& metrics = option.fontMetrics;
    for (int i = 0; i < m_table->columnCount(); ++i) {
        if (!ColumnDrawn(i))
            continue;
        // Column 0's text starts after the image slot, and each cell loses kCellPadding on both
        // sides; a 100-pixel name column leaves 100 − 22 − 12 = 66 pixels for text.
        const int slot = i == 0 ? kImageSlot : 0;
        const int left = header()->sectionPosition(i) - offset + slot;
        const QRect cell(left + kCellPadding, row.top(),
                         header()->sectionSize(i) - slot - 2 * kCellPadding, row.height());
        // Cells wholly left or right of the row are skipped, icon included.
        if (cell.right() < 0 || cell.left() > row.right())
            continue;
        if (i == 0) {
            const QIcon icon = m_table->RowIcon(index.row());
            if (!icon.isNull()) {
                icon.paint(painter, QRect(cell.left() - kIconOffset, cell.top() + 3, 16, 16));
            }
        }
        // Checked after the icon, so a name column too narrow for any text still shows its icon.
        if (cell.width() <= 0)
            continue;
        const bool right = m_pColumns && m_pColumns[i].align == 2;
        const QString text =
            metrics.elidedText(m_table->Cell(index.row(), i), Qt::ElideRight, cell.width());
        painter->drawText(
            cell, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
            text);
    }
}

void CVelListCtrl::paintEvent(QPaintEvent* event) {
    // The grid lines are drawn after the base paint so they lie over the rows; x is the last pixel
    // of each non-empty section in viewport coordinates.
    QTreeView::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(kGridLine);
    const int offset = header()->offset();
    const int bottom = viewport()->height();
    for (int i = 0; i < header()->count(); ++i) {
        if (header()->sectionSize(i) == 0)
            continue;
        const int x = header()->sectionPosition(i) + header()->sectionSize(i) - offset - 1;
        painter.drawLine(x, 0, x, bottom);
    }
}

void CVelListCtrl::scrollContentsBy(int dx, int dy) {
    // While scrolling every column with a width is painted; the flags are
    // brought up to date once the scroll is done.
    m_bScrolling = true;
    QTreeView::scrollContentsBy(dx, dy);
    if (dy != 0)
        emit rowsExposed();
    // repaint paints now, while m_bScrolling still holds, so columns that just scrolled in are
    // drawn before their flags are recomputed; update then queues a paint that uses the new flags.
    viewport()->repaint();
    m_bScrolling = false;
    if (dx != 0)
        UpdateColumnsInView();
    viewport()->update();
}

void CVelListCtrl::resizeEvent(QResizeEvent* event) {
    // Every column with a width is drawn until the next refresh brings the
    // visible flags up to date.
    m_bScrolling = true;
    QTreeView::resizeEvent(event);
    // rowsExposed is emitted only when the list grew taller, since only then can new rows come
    // into view; the visible flags are not recomputed here.
    if (event->size().height() > event->oldSize().height())
        emit rowsExposed();
    viewport()->repaint();
    m_bScrolling = false;
}

void CVelListCtrl::OnSectionResized(int column, int, int newSize) {
    if (m_pColumns && column < m_nColumns && newSize > 0 && m_pColumns[column].width == 0) {
        // Only the column dialog may open a hidden column.
        header()->resizeSection(column, 0);
        return;
    }
    UpdateColumnsInView();
    viewport()->update();
}

void CVelListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the menu opens at the selected row, not wherever the pointer is.
    const int row = SelectedRow();
    if (event->reason() == QContextMenuEvent::Keyboard && row >= 0 && model()) {
        // The menu opens 16 pixels right of the bottom-left corner of the selected row's first
        // cell; when that row is scrolled out of the viewport, the event's position is used
        // instead.
        const QRect cell = visualRect(model()->index(row, 0));
        if (cell.intersects(viewport()->rect())) {
            emit rowContextMenu(viewport()->mapToGlobal(cell.bottomLeft() + QPoint(16, 0)));
            return;
        }
    }
    emit rowContextMenu(event->globalPos());
}

bool CVelListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header() && event->type() == QEvent::ContextMenu) {
        emit headerContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (watched == header() && event->type() == QEvent::MouseButtonDblClick && m_pColumns) {
        // A double click on the divider of a hidden column must not size it.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int column = header()->logicalIndexAt(mouse->position().toPoint());
        if (column >= 0 && column < m_nColumns && m_pColumns[column].width == 0)
            return true;
    }
    return QTreeView::eventFilter(watched, event);
}

void CVelListCtrl::keyboardSearch(const QString& search) {
    const QModelIndex current = currentIndex();
    // The base search matches text in the current index's column, so the current cell first moves
    // to column 0 of the same row; NoUpdate leaves the selection as it is.
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(model()->index(current.row(), 0),
                                          QItemSelectionModel::NoUpdate);
    QTreeView::keyboardSearch(search);
}

}  // namespace kestrin
