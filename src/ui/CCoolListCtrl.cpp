/*
 * A QTreeView whose flat rows are painted by hand. Column widths, alignment and resource flags
 * come from a ColumnSetting array that the caller keeps; row data and texts come from
 * CoolListModel. drawRow paints each row as background, heat fills, highlight, glyph and icon,
 * then texts and separator, and paintEvent adds grid lines and the empty-list text. Expanding and
 * collapsing is left to the parent: clicks in the expander zone and double-clicks post
 * UM_TOGGLE_EXPAND to it. The first column can be stretched to fill the viewport's leftover width
 * until the user sizes it, with m_bFitting telling its own resizes from the user's.
 */
#include "ui/CCoolListCtrl.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include "settings/ColumnOrder.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/CellHeightFont.h"
#include "ui/ColumnPlacement.h"
#include "ui/HeatColors.h"
#include "ui/KestrinEvent.h"
#include "ui/OwnerDrawnList.h"
#include "ui/StringTable.h"

namespace kestrin {
namespace {

// The colours with alpha (separator, selection, hot) blend over the heat fills painted beneath
// them.
const QColor kExpandedRowFill(249, 249, 249);
const QColor kGridLine(234, 213, 160);
const QColor kBlockSeparator(0, 0, 0, 23);
const QColor kSelectedFill(204, 232, 255, 170);
const QColor kSelectedBorder(153, 209, 255);
const QColor kHotFill(229, 243, 255, 140);
const QColor kHotBorder(204, 232, 255);
const QColor kGlyphClosed(130, 130, 130);
const QColor kGlyphOpened(64, 64, 64);
const QColor kEmptyText(109, 109, 109);
constexpr int kIconSize = 16;
constexpr int kIconOffset = 10;
constexpr int kChildIndent = 10;
constexpr int kTextMargin = 8;
constexpr int kGroupTextShift = 22;
// A resource cell whose text is exactly this is painted in the idle heat colour; any other text is
// painted busy.
const QString kIdleCpuText = QStringLiteral("0.00%");

// Maps ColumnSetting::align; any value other than 1 or 2 falls back to left.
Qt::Alignment Horizontal(std::uint8_t align) {
    if (align == 1)
        return Qt::AlignHCenter;
    return align == 2 ? Qt::AlignRight : Qt::AlignLeft;
}

}  // namespace

CCoolListCtrl::CCoolListCtrl(QWidget* parent)
    : QTreeView(parent),
      m_crGroupText(0, 102, 204),
      m_model(new CoolListModel(this)),
      m_header(new CCoolheaderCtrl(this)),
      m_groupFont(CellHeightFont("Tahoma", 17)) {
    setHeader(m_header);
    // Taking a header turns its sections' clicks off unless the view sorts by itself.
    m_header->setSectionsClickable(true);
    setModel(m_model);
    SetUpOwnerDrawnList(*this);
    // A double-click posts a toggle to the parent instead (mouseDoubleClickEvent), so the tree's
    // own expanding must stay off.
    setExpandsOnDoubleClick(false);
    setIconSize(QSize(kIconSize, kIconSize));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    // The filter lets eventFilter turn the header's context-menu events into headerContextMenu.
    m_header->installEventFilter(this);
    connect(m_header, &QHeaderView::sectionClicked, this, &CCoolListCtrl::headerClicked);
    connect(m_header, &QHeaderView::sectionResized, this, &CCoolListCtrl::OnSectionResized);
    // Rows are painted from the header's section positions, so a moved section needs a full
    // viewport repaint.
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
}

// The view keeps only the pointer and later writes visible flags through it
// (UpdateVisibleColumns), so the array has to stay alive while the view uses it.
void CCoolListCtrl::InsertColumns(ColumnSetting* columns, unsigned firstStringId, int count) {
    m_pColumns = columns;
    m_nColumns = count;
    m_header->SetColumns(columns, count);
    m_model->SetColumnCount(count);
    // The order the user left, when the settings keep one; else hidden columns collect
    // at the left edge.
    const std::vector<int> order = StoredColumnOrder(columns, count);
    // While set, the section resizes caused by PlaceColumn neither mark the first column as sized
    // by the user nor trigger a refit.
    m_bFitting = true;
    for (int i = 0; i < count; ++i) {
        m_model->SetHeaderText(i, LoadString(firstStringId + i).left(99));
        // Without a stored order, each zero-width column is moved to position 0. For widths 100, 0
        // and 80 the visual order becomes 1, 0, 2. With a stored order every column stays put, and
        // ApplyColumnOrder rearranges them afterwards.
        PlaceColumn(i, columns[i].width,
                    columns[i].width == 0 && order.empty() ? 0 : m_header->visualIndex(i));
    }
    ApplyColumnOrder(*m_header, order);
    m_bFitting = false;
    // The first column's stored width becomes the least it is ever fitted to. Clearing
    // m_bFirstColumnSized lets fitting resume for the new columns.
    m_nFirstColumnFloor = count > 0 ? columns[0].width : 0;
    m_bFirstColumnSized = false;
    FitFirstColumn();
}

void CCoolListCtrl::SetRowImageList(IconProvider icons, const QIcon& defaultIcon) {
    m_hRowImages = std::move(icons);
    m_defaultIcon = defaultIcon;
}

// Repaints only when the text actually changes.
void CCoolListCtrl::SetEmptyText(const QString& text) {
    if (text == m_strEmptyText)
        return;
    m_strEmptyText = text;
    viewport()->update();
}

void CCoolListCtrl::PlaceColumn(int column, int width, int visualPosition) {
    // A column without a width setting cannot be pulled open by its divider.
    const bool hidden = !m_pColumns || column >= m_nColumns || m_pColumns[column].width == 0;
    m_header->setSectionResizeMode(column, hidden ? QHeaderView::Fixed : QHeaderView::Interactive);
    m_header->resizeSection(column, width);
    // moveSection takes visual indexes on both sides, hence the lookup of where the column is now.
    m_header->moveSection(m_header->visualIndex(column), visualPosition);
}

// Writes each column's visible flag into the settings array: 0 for a zero-width column, otherwise
// 1 when its section overlaps the viewport horizontally (the 20-pixel band starts at the
// viewport's top). Returns the viewport rectangle; with no columns, it only returns it.
QRect CCoolListCtrl::UpdateVisibleColumns() {
    const QRect client = viewport()->rect();
    if (!m_pColumns)
        return client;
    for (int i = 0; i < m_nColumns; ++i) {
        ColumnSetting& column = m_pColumns[i];
        if (column.width == 0) {
            column.visible = 0;
            continue;
        }
        const QRect cell(m_header->sectionViewportPosition(i), 0, m_header->sectionSize(i), 20);
        column.visible = cell.intersects(client) ? 1 : 0;
    }
    return client;
}

void CCoolListCtrl::DeleteRow(int row) {
    const RowData* data = m_model->Data(row);
    if (row < 0 || row >= m_model->Count())
        return;
    // An expanded row takes the RS_CHILD rows directly beneath it along, each removed at row + 1
    // until a non-child row or the end. For rows [expanded, child, child, leaf], DeleteRow(0)
    // leaves [leaf]. Redraw stays off meanwhile so the list is not repainted after every removal.
    SetRedraw(false);
    if (data && data->state == RS_EXPANDED) {
        while (row + 1 < m_model->Count()) {
            const RowData* next = m_model->Data(row + 1);
            if (!next || next->state != RS_CHILD)
                break;
            m_model->DeleteRow(row + 1);
        }
    }
    m_model->DeleteRow(row);
    SetRedraw(true);
}

void CCoolListCtrl::SetRedraw(bool on) {
    setUpdatesEnabled(on);
    // Turning updates back on also queues a repaint of the whole viewport.
    if (on)
        viewport()->update();
}

int CCoolListCtrl::SelectedRow() const {
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // The first selected row, or -1 when nothing is selected or there is no selection model.
    return rows.isEmpty() ? -1 : rows.first().row();
}

QRect CCoolListCtrl::RowRect(int row) const {
    const QRect cell = visualRect(m_model->index(row, 0));
    // Spans the header's full length, shifted by the horizontal scroll offset; the top comes from
    // column 0's visual rectangle.
    return {-m_header->offset(), cell.top(), m_header->length(), kRowHeight};
}

// Returns the half-open range [from, to) of rows that meet client, or {0, 0} when the list is
// empty or the rows miss it horizontally.
std::pair<int, int> CCoolListCtrl::VisibleRows(const QRect& client) const {
    const int count = m_model->Count();
    if (count == 0)
        return {0, 0};
    const QRect first = RowRect(0);
    const QRect span(first.left(), client.top(), first.width(), client.height());
    if (!span.intersects(client))
        return {0, 0};
    // Row r covers [top + r * h, top + (r + 1) * h); floor division keeps rows above 0.
    const auto rowAt = [top = first.top()](int y) {
        const int offset = y - top;
        // With row height h, an offset of -1 gives -(h / h) = -1, the row just above row 0, where
        // truncating division would wrongly give 0.
        return offset >= 0 ? offset / kRowHeight : -((kRowHeight - 1 - offset) / kRowHeight);
    };
    const int from = std::clamp(rowAt(client.top()), 0, count);
    // QRect::bottom is the last pixel inside the rectangle, so adding one turns the row holding it
    // into an exclusive end.
    const int to = std::clamp(rowAt(client.bottom()) + 1, 0, count);
    return {from, std::max(from, to)};
}

bool CCoolListCtrl::HasWidth(int column) const {
    return m_pColumns && column < m_nColumns && m_pColumns[column].width != 0;
}

// The visible flags are brought up to date by the owner's refresh; a column that
// scrolled or was sized into view since then is drawn with the texts it has.
bool CCoolListCtrl::ColumnDrawn(int column) const {
    if (!HasWidth(column))
        return false;
    if (m_pColumns[column].visible != 0)
        return true;
    // A column flagged not visible is still drawn once its cell meets the viewport horizontally.
    return CellRect(column, 0).intersects(QRect(0, 0, viewport()->width(), kRowHeight));
}

QRect CCoolListCtrl::CellRect(int column, int top) const {
    return {m_header->sectionViewportPosition(column), top, m_header->sectionSize(column),
            kRowHeight};
}

QRect CCoolListCtrl::LabelRect(int column, int top) const {
    const QRect cell = CellRect(column, top);
    // Column 0's label starts kLabelSlot pixels into its cell.
    return column == 0 ? cell.adjusted(kLabelSlot, 0, 0, 0) : cell;
}

void CCoolListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const int row = index.row();
    const RowData* data = m_model->Data(row);
    if (!data || !m_pColumns)
        return;
    const int top = option.rect.top();
    const QRect bounds(-m_header->offset(), top, m_header->length(), kRowHeight);
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, index.parent());
    const bool opened = data->state == RS_EXPANDED || data->state == RS_CHILD;
    // An expanded row and its children get the pale grey fill; every other row gets white.
    painter->fillRect(bounds, opened ? kExpandedRowFill : QColor(Qt::white));

    for (int i = 0; i < m_nColumns; ++i) {
        if (m_pColumns[i].isResource == 0 || !ColumnDrawn(i))
            continue;
        // A group row (no record) gets the group colour. A record row is coloured from its cell
        // text, not from a number: idle for exactly "0.00%", busy otherwise.
        QColor heat = HeatGroupColor();
        if (data->record) {
            heat = m_model->Text(row, i) == kIdleCpuText ? HeatIdleColor() : HeatBusyColor();
        }
        painter->fillRect(CellRect(i, top), heat);
    }

    if (data->record) {
        // A child's highlight starts kExpanderZone pixels further right, so it reads as indented
        // under its parent.
        const QRect highlight =
            bounds.adjusted(data->state == RS_CHILD ? kExpanderZone : 0, 0, 0, 0);
        if (selected)
            DrawHighlight(*painter, highlight, false);
        // The hot highlight is painted after the selection, so a row can show both.
        if (row == m_nHotRow)
            DrawHighlight(*painter, highlight, true);
    }

    if (ColumnDrawn(0) && data->record) {
        // Only expanded and collapsed rows get the arrow, drawn in a square of row height at the
        // row's scroll-shifted left edge.
        const QRect square(bounds.left(), top, kRowHeight, kRowHeight);
        if (data->state == RS_EXPANDED || data->state == RS_COLLAPSED) {
            DrawGlyph(*painter, square, data->state == RS_EXPANDED);
        }
        const int x =
            LabelRect(0, top).left() + kIconOffset + (data->state == RS_CHILD ? kIconOffset : 0);
        const int y = top + (kRowHeight - kIconSize) / 2;
        // An icon index of -1, or no icon provider, falls back to the default icon.
        const QIcon icon =
            data->iconIndex == -1 || !m_hRowImages ? m_defaultIcon : m_hRowImages(data->iconIndex);
        icon.paint(painter, QRect(x, y, kIconSize, kIconSize));
    }

    DrawTexts(*painter, row, data, top);

    const RowData* previous = m_model->Data(row - 1);
    const bool closesBlock = data->state == RS_COLLAPSED || data->state == RS_LEAF || !data->record;
    // A one-pixel line goes at the top of an expanded row, and at the top of a collapsed, leaf or
    // group row that follows a child, so each expanded block is framed above and below.
    if (data->state == RS_EXPANDED || (closesBlock && previous && previous->state == RS_CHILD)) {
        painter->fillRect(QRect(0, top, bounds.left() + bounds.width(), 1), kBlockSeparator);
    }
}

void CCoolListCtrl::DrawTexts(QPainter& painter, int row, const RowData* data, int top) const {
    const bool group = !data->record;
    const bool child = data->state == RS_CHILD;
    // The font and pen change per row kind, so the painter's state is saved and restored around
    // them.
    painter.save();
    painter.setFont(group ? m_groupFont : font());
    const QFontMetrics metrics = painter.fontMetrics();
    for (int i = 0; i < m_nColumns; ++i) {
        const ColumnSetting& column = m_pColumns[i];
        if (!ColumnDrawn(i))
            continue;
        // A window's row has only its title; another process of an application has
        // figures of its own.
        if (child && i != 0 && m_bAllChildColumns == 0 && (!data->process || data->hWnd != 0))
            continue;
        QRect rect = LabelRect(i, top).adjusted(kTextMargin, 0, -kTextMargin, 0);
        if (child)
            rect.setLeft(rect.left() + kChildIndent);
        if (group) {
            // A header's label is its row's only text: it runs on past its first column.
            rect.setLeft(rect.left() - kGroupTextShift);
            // The label runs at least to the viewport's right edge less the margin, however narrow
            // the first column is.
            rect.setRight(std::max(rect.right(), viewport()->width() - kTextMargin));
        } else if (i == 0) {
            // A first-column text starts after the expander zone, clear of the glyph and icon.
            rect.setLeft(rect.left() + kExpanderZone);
        }
        painter.setPen(group ? m_crGroupText : QColor(Qt::black));
        if (rect.width() > 0) {
            // Text too wide for its rectangle is cut with a trailing ellipsis.
            const QString text =
                metrics.elidedText(m_model->Text(row, i), Qt::ElideRight, rect.width());
            painter.drawText(rect, Horizontal(column.align) | Qt::AlignVCenter | Qt::TextSingleLine,
                             text);
        }
        if (group)
            break;  // a group header shows only its first column
    }
    painter.restore();
}

void CCoolListCtrl::DrawHighlight(QPainter& painter, const QRect& rect, bool hot) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(hot ? kHotBorder : kSelectedBorder);
    painter.setBrush(hot ? kHotFill : kSelectedFill);
    // A half-pixel inset lands the one-pixel antialiased border inside the rectangle, on whole
    // pixels.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.restore();
}

void CCoolListCtrl::DrawGlyph(QPainter& painter, const QRect& square, bool opened) const {
    const QPointF c = QRectF(square).center();
    QPainterPath arrow;
    // Opened: a filled right-angled triangle, 6 by 6, in the lower right about the centre. Closed:
    // an outlined triangle 8 pixels tall, pointing right.
    if (opened) {
        arrow.moveTo(c.x() + 3, c.y() - 3);
        arrow.lineTo(c.x() + 3, c.y() + 3);
        arrow.lineTo(c.x() - 3, c.y() + 3);
    } else {
        arrow.moveTo(c.x() - 2, c.y() - 4);
        arrow.lineTo(c.x() + 2, c.y());
        arrow.lineTo(c.x() - 2, c.y() + 4);
    }
    arrow.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(opened ? kGlyphOpened : kGlyphClosed);
    painter.setBrush(opened ? QBrush(kGlyphOpened) : QBrush(Qt::NoBrush));
    painter.drawPath(arrow);
    painter.restore();
}

void CCoolListCtrl::paintEvent(QPaintEvent* event) {
    // The base paint calls drawRow for each row; what follows is drawn on top of it.
    QTreeView::paintEvent(event);
    const int count = m_model->Count();
    // An empty list shows only this grey line, centred near the top, with no grid lines.
    if (count == 0 && !m_strEmptyText.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(kEmptyText);
        const QRect line(kTextMargin, kTextMargin, viewport()->width() - 2 * kTextMargin,
                         kRowHeight);
        painter.drawText(
            line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(m_strEmptyText, Qt::ElideRight, line.width()));
        return;
    }
    if (!m_pColumns || count == 0 || m_nColumns == 0)
        return;
    QPainter painter(viewport());
    const int client = viewport()->height();
    const int lastBottom = RowRect(count - 1).top() + kRowHeight;
    // With m_bFillToBottom set, the resource columns below the last row are filled in the idle
    // colour down to the viewport's bottom.
    if (m_bFillToBottom != 0 && lastBottom < client) {
        for (int i = 0; i < m_nColumns; ++i) {
            if (m_pColumns[i].isResource == 0)
                continue;
            const QRect cell = CellRect(i, lastBottom);
            painter.fillRect(QRect(cell.left(), lastBottom, cell.width(), client - lastBottom),
                             HeatIdleColor());
        }
    }
    // The grid lines on both edges of each resource column reach the viewport's bottom when
    // filling, else the last row's bottom. With the last row ending at 300 in a 500-pixel
    // viewport, that is 500 pixels against 300.
    const int bottom = m_bFillToBottom != 0 ? client : std::min(lastBottom, client);
    for (int i = 0; i < m_nColumns; ++i) {
        if (!HasWidth(i) || m_pColumns[i].isResource == 0)
            continue;
        const QRect cell = CellRect(i, 0);
        painter.fillRect(QRect(cell.left(), 0, 1, bottom), kGridLine);
        painter.fillRect(QRect(cell.left() + cell.width(), 0, 1, bottom), kGridLine);
    }
}

void CCoolListCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (m_model->Count() > 0) {
        const int top = visualRect(m_model->index(0, 0)).top();
        // The hot row is the pointer's distance from row 0's top divided by the row height; the
        // viewport is repainted only when that row changes.
        const int row = (static_cast<int>(event->position().y()) - top) / kRowHeight;
        if (row != m_nHotRow) {
            m_nHotRow = row;
            viewport()->update();
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void CCoolListCtrl::PostToggle(int row) {
    const RowData* data = m_model->Data(row);
    if (!data || !data->record || !parentWidget())
        return;
    // Only rows with a record are toggled, and the toggle is posted rather than done: the parent
    // receives UM_TOGGLE_EXPAND with the row number as its value.
    PostKestrinEvent(parentWidget(), UM_TOGGLE_EXPAND, static_cast<quintptr>(row));
}

void CCoolListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = indexAt(pos).row();
    // A left release within kExpanderZone pixels of the viewport's left edge counts as a click on
    // the expander.
    if (event->button() == Qt::LeftButton && row >= 0 && pos.x() < kExpanderZone) {
        PostToggle(row);
    }
}

void CCoolListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    const int row = indexAt(event->position().toPoint()).row();
    if (event->button() == Qt::LeftButton && row >= 0)
        PostToggle(row);
}

// Clears the selection when the selected or the current row is among those about to go.
void CCoolListCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The list itself would move the selection to a neighbour, which the user never chose.
    const int selected = SelectedRow();
    const int current = currentIndex().row();
    if ((selected >= start && selected <= end) || (current >= start && current <= end)) {
        selectionModel()->clear();
    }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void CCoolListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the menu opens at the selected row, not wherever the pointer is.
    const int row = SelectedRow();
    if (event->reason() == QContextMenuEvent::Keyboard && row >= 0) {
        const QRect cell = RowRect(row);
        if (cell.intersects(viewport()->rect())) {
            // The menu's point is at the row's bottom, kExpanderZone pixels in, mapped to screen
            // coordinates.
            emit rowContextMenu(viewport()->mapToGlobal(QPoint(kExpanderZone, cell.bottom())));
            return;
        }
    }
    // A mouse request, or a keyboard request with no selection or with the row off screen, opens
    // the menu at the event's own position.
    emit rowContextMenu(event->globalPos());
}

void CCoolListCtrl::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    // Cells and grid lines are painted from the header offset, so a horizontal scroll needs a full
    // repaint.
    if (dx != 0)
        viewport()->update();
}

void CCoolListCtrl::OnSectionResized(int column, int, int newSize) {
    if (m_pColumns && column < m_nColumns && newSize > 0 && m_pColumns[column].width == 0) {
        // Resizing back to 0 re-enters this slot with newSize 0, which passes the check and falls
        // through.
        m_header->resizeSection(column, 0);  // a hidden column stays closed
        return;
    }
    // A first-column resize that did not come from fitting marks it as sized by the user, which
    // stops further fitting; resizing any other column refits the first.
    if (column == 0 && !m_bFitting)
        m_bFirstColumnSized = true;
    else if (column != 0)
        FitFirstColumn();
    viewport()->update();
}

void CCoolListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FitFirstColumn();
}

void CCoolListCtrl::SetFirstColumnFills(bool fills) {
    m_bFirstColumnFills = fills;
    FitFirstColumn();
}

// While the first column is being fitted, this returns its floor instead of its stretched width;
// otherwise it returns the section's real size, 0 for a hidden column.
int CCoolListCtrl::KeptWidth(int column) const {
    if (column == 0 && m_bFirstColumnFills && !m_bFirstColumnSized && m_header->sectionSize(0) > 0)
        return m_nFirstColumnFloor;
    return m_header->sectionSize(column);
}

void CCoolListCtrl::FitFirstColumn() {
    if (!m_bFirstColumnFills || !m_pColumns || m_nColumns == 0 || m_bFirstColumnSized ||
        m_bFitting || m_header->sectionSize(0) == 0) {
        return;
    }
    int others = 0;
    for (int i = 1; i < m_header->count(); ++i)
        others += m_header->sectionSize(i);
    // The viewport width less all other sections, but never below the floor. With a floor of 200
    // and other sections of 500, a viewport of 800 gives 300, and a viewport of 600 gives 200.
    const int width = std::max(m_nFirstColumnFloor, viewport()->width() - others);
    if (width == m_header->sectionSize(0))
        return;
    // Set so that OnSectionResized does not take this resize for the user's.
    m_bFitting = true;
    m_header->resizeSection(0, width);
    m_bFitting = false;
}

// Group-header rows never become current. For rows [group, A, group, B] with A current, Down lands
// on the header and goes on to B; Up finds nothing above, turns back and stays on A. With no
// current row the move counts as downward, and with no non-header row at all the cursor stays
// where it is.
QModelIndex CCoolListCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex target = QTreeView::moveCursor(action, modifiers);
    const auto isHeader = [this](int row) {
        const RowData* data = m_model->Data(row);
        return data && data->state == RS_GROUP;
    };
    if (!target.isValid() || !isHeader(target.row()))
        return target;
    // On past the header in the direction of the move; back when nothing lies beyond.
    const int current = currentIndex().row();
    const bool down = current < 0 || target.row() > current;
    const int count = m_model->Count();
    for (int step : {down ? 1 : -1, down ? -1 : 1}) {
        for (int row = target.row() + step; row >= 0 && row < count; row += step) {
            if (!isHeader(row))
                return m_model->index(row, target.column());
        }
    }
    return currentIndex();
}

bool CCoolListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && event->type() == QEvent::ContextMenu) {
        // The header's own context menu is swallowed and re-emitted with its screen position.
        emit headerContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QTreeView::eventFilter(watched, event);
}

void CCoolListCtrl::keyboardSearch(const QString& search) {
    // The base type-ahead search matches in the current index's column, so the current index is
    // first moved to column 0 of the same row, without touching the selection.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(model()->index(current.row(), 0),
                                          QItemSelectionModel::NoUpdate);
    QTreeView::keyboardSearch(search);
}

}  // namespace kestrin
