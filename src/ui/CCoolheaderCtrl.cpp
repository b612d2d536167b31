/*
 * Paints the tall column header of the grouped lists into an off-screen pixmap, one section at a
 * time in display order, then fills the room right of the last section. Each section gets a fading
 * separator at its right edge, a blue one-pixel frame while hot and unpressed, its model title
 * along the bottom and, for resource columns, a total line in the larger font. Totals come from
 * SetTotalText overrides when set, else from the column setting's text. Mouse moves, presses,
 * releases and leaving keep the hot and pressed state that paintSection reads.
 */
#include "ui/CCoolheaderCtrl.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>

#include "ui/CellHeightFont.h"

namespace kestrin {
namespace {

const QColor kTitleColor(17, 66, 122);
const QColor kTotalColor(99, 99, 99);
const QColor kHotFrame(33, 66, 222);
const QColor kLineGrey(160, 160, 160);
// Pixel offsets from a cell's top: separators start 10 down, the title sits between 15 from the
// top and 5 from the bottom, and the total line starts at 16.
constexpr int kSeparatorTop = 10;
constexpr int kTextMargin = 8;
constexpr int kTitleTop = 15;
constexpr int kTitleBottom = 5;
constexpr int kTotalTop = 16;
const QColor kArrowColor(100, 110, 130);
constexpr int kArrowTop = 3;
constexpr int kArrowHeight = 4;

// Maps a setting's align code: 1 centres, 2 right-aligns, and any other value left-aligns.
Qt::Alignment Horizontal(std::uint8_t align) {
    if (align == 1)
        return Qt::AlignHCenter;
    return align == 2 ? Qt::AlignRight : Qt::AlignLeft;
}

// A one-pixel line at x from y = top + 10 down, fading in from transparent grey at
// its top to solid grey `height` pixels further down.
void DrawSeparator(QPainter& painter, int x, int top, int height) {
    // The gradient's ends match the filled strip, so its top pixel is fully transparent and its
    // bottom one solid grey.
    QLinearGradient fade(x, top + kSeparatorTop, x, top + kSeparatorTop + height);
    QColor clear = kLineGrey;
    clear.setAlpha(0);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, kLineGrey);
    painter.fillRect(QRect(x, top + kSeparatorTop, 1, height), fade);
}

void DrawText(QPainter& painter, const QRect& rect, Qt::Alignment align, const QString& text) {
    // An empty or negative rectangle, as for a column narrower than both margins, draws nothing.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, align | Qt::TextSingleLine, shown);
}

// A small chevron centred at the top of the sorted column, above the total: pointing
// up for an ascending sort, down for a descending one.
void DrawSortArrow(QPainter& painter, const QRect& cell, Qt::SortOrder order) {
    const double x = cell.left() + cell.width() / 2.0;
    const double top = cell.top() + kArrowTop;
    // The tip and the base swap rows: ascending puts the tip 3 pixels down and the arms 4 below
    // it; the arms reach 4 pixels either side, so the chevron is 8 wide.
    const double tip = order == Qt::AscendingOrder ? top : top + kArrowHeight;
    const double base = order == Qt::AscendingOrder ? top + kArrowHeight : top;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kArrowColor, 1.2));
    painter.drawPolyline(QPolygonF(
        {QPointF(x - kArrowHeight, base), QPointF(x, tip), QPointF(x + kArrowHeight, base)}));
    painter.restore();
}

}  // namespace

CCoolheaderCtrl::CCoolheaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_totalFont(CellHeightFont("Tahoma", 17)) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    // A minimum of zero lets a column shrink to width 0, which paintEvent takes as hidden.
    setMinimumSectionSize(0);
    setMouseTracking(true);
}

void CCoolheaderCtrl::SetColumns(const ColumnSetting* columns, int count) {
    m_pColumns = columns;
    m_nColumns = count;
    // Every override is cleared, so each column shows its setting's total again until SetTotalText
    // is called anew.
    m_totals.assign(static_cast<std::size_t>(std::max(count, 0)), std::nullopt);
    viewport()->update();
}

void CCoolheaderCtrl::SetTotalText(int logicalIndex, const QString& text) {
    if (logicalIndex < 0 || logicalIndex >= static_cast<int>(m_totals.size()))
        return;
    std::optional<QString>& total = m_totals[static_cast<std::size_t>(logicalIndex)];
    // An empty optional never equals the text, so the first call for a column always stores it.
    if (total == text)
        return;
    total = text;
    // Only the column's own strip is repainted, and not at all while it has no width.
    if (sectionSize(logicalIndex) > 0) {
        viewport()->update(
            QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height()));
    }
}

QString CCoolheaderCtrl::TotalText(int logicalIndex) const {
    const ColumnSetting* column = Column(logicalIndex);
    // A missing column or one that is not a resource column has no total line, and the result is
    // empty.
    if (!column || column->isResource == 0)
        return {};
    if (const auto& total = m_totals[static_cast<std::size_t>(logicalIndex)])
        return *total;
    const auto& stored = column->totalText;
    // The stored text ends at its first NUL character, or at the array's end when it holds none.
    std::size_t length = 0;
    while (length < stored.size() && stored[length] != u'\0')
        ++length;
    return QString::fromUtf16(stored.data(), static_cast<qsizetype>(length));
}

QSize CCoolheaderCtrl::sizeHint() const {
    return {QHeaderView::sizeHint().width(), kHeight};
}

QSize CCoolheaderCtrl::minimumSizeHint() const {
    return {QHeaderView::minimumSizeHint().width(), kHeight};
}

const ColumnSetting* CCoolheaderCtrl::Column(int logicalIndex) const {
    if (!m_pColumns || logicalIndex < 0 || logicalIndex >= m_nColumns)
        return nullptr;
    return &m_pColumns[logicalIndex];
}

void CCoolheaderCtrl::paintEvent(QPaintEvent*) {
    QWidget* target = viewport();
    const qreal ratio = target->devicePixelRatioF();
    // The buffer is sized in device pixels so the drawing stays sharp on high-density screens.
    QPixmap buffer(target->size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(Qt::white);
    {
        QPainter painter(&buffer);
        painter.setFont(font());
        for (int visual = 0; visual < count(); ++visual) {
            const int logical = logicalIndex(visual);
            // Sections are visited in display order, but each is drawn under its logical index.
            if (isSectionHidden(logical) || sectionSize(logical) == 0)
                continue;
            const QRect rect(sectionViewportPosition(logical), 0, sectionSize(logical),
                             target->height());
            // Sections wholly outside the viewport after scrolling are skipped.
            if (rect.right() < 0 || rect.left() > target->width())
                continue;
            painter.save();
            paintSection(&painter, rect, logical);
            painter.restore();
        }
        // Right of the last item: white, one separator at its start, and the bottom line
        // running through.
        const int itemsWidth = length() - offset();
        // Sections end at their total length less the scroll offset, which is where the blank area
        // begins.
        painter.fillRect(QRect(itemsWidth, 0, target->width() - itemsWidth, target->height()),
                         Qt::white);
        DrawSeparator(painter, itemsWidth, 0, target->height());
        painter.fillRect(QRect(0, target->height() - 1, target->width(), 1), kLineGrey);
    }
    QPainter screen(target);
    screen.drawPixmap(0, 0, buffer);
}

void CCoolheaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const ColumnSetting* column = Column(logicalIndex);
    const std::uint8_t align = column ? column->align : 0;
    // The separator sits one pixel past the section's right edge, on the first column of the next
    // section.
    DrawSeparator(*painter, rect.left() + rect.width(), rect.top(), rect.height());

    // Only a cell that is hot and nothing else gets the blue frame.
    if (logicalIndex == m_nHotItem && !m_bPressed)
        painter->fillRect(rect, kHotFrame);
    // Filling the inset white leaves only a one-pixel border of the blue fill.
    painter->fillRect(rect.adjusted(1, 1, -1, -1), Qt::white);

    const QString title =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                : QString();
    // The title is bottom-aligned in this box; the total reuses it with its top moved to 16, so
    // the two lines share the box from opposite edges.
    QRect text = rect.adjusted(kTextMargin, kTitleTop, -kTextMargin, -kTitleBottom);
    painter->setPen(kTitleColor);
    DrawText(*painter, text, Qt::AlignBottom | Horizontal(align), title);

    if (isSortIndicatorShown() && logicalIndex == sortIndicatorSection())
        DrawSortArrow(*painter, rect, sortIndicatorOrder());

    if (column && column->isResource != 0) {
        text.setTop(kTotalTop);
        painter->setFont(m_totalFont);
        painter->setPen(kTotalColor);
        DrawText(*painter, text, Qt::AlignTop | Horizontal(align), TotalText(logicalIndex));
    }
}

void CCoolheaderCtrl::SetHotItem(int logicalIndex) {
    if (logicalIndex == m_nHotItem)
        return;
    // The whole viewport is repainted, so both the old and the new hot cell change.
    m_nHotItem = logicalIndex;
    viewport()->update();
}

void CCoolheaderCtrl::mouseMoveEvent(QMouseEvent* event) {
    // Outside every section the index is -1, which clears the frame.
    SetHotItem(logicalIndexAt(event->position().toPoint()));
    QHeaderView::mouseMoveEvent(event);
}

void CCoolheaderCtrl::mousePressEvent(QMouseEvent* event) {
    // While a button is held no cell shows the hot frame; the release repaints to bring it back.
    m_bPressed = true;
    viewport()->update();
    QHeaderView::mousePressEvent(event);
}

void CCoolheaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    m_bPressed = false;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}

void CCoolheaderCtrl::leaveEvent(QEvent* event) {
    SetHotItem(-1);
    QHeaderView::leaveEvent(event);
}

}  // namespace kestrin
