#include "services/CServiceList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>

#include "ui/ItemHighlight.h"
#include "ui/OwnerDrawnList.h"

namespace kestrin {

namespace {

constexpr int kCellPadding = 6;
// The first column's label starts after the row's 22-pixel image slot.
constexpr int kImageSlot = 22;

QIcon ServiceIcon() {
    for (const char* name : {"emblem-system", "preferences-system", "system-run"}) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return {};
}

}  // namespace

CServiceList::CServiceList(QWidget* parent) : QTreeView(parent), m_serviceIcon(ServiceIcon()) {
    SetUpOwnerDrawnList(*this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(16, 16));
    setSortingEnabled(false);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setHighlightSections(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setSortIndicatorShown(false);
    setMouseTracking(true);
}

void CServiceList::SetEmptyText(const QString& text) {
    if (text == m_strEmpty)
        return;
    m_strEmpty = text;
    viewport()->update();
}

void CServiceList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent())) {
        DrawItemHighlight(*painter, row, ItemHighlight::kSelected);
    } else if (option.state & QStyle::State_MouseOver) {
        DrawItemHighlight(*painter, row, ItemHighlight::kHot);
    }
    painter->setPen(palette().color(QPalette::Text));
    const int offset = header()->offset();
    const QFontMetrics& metrics = option.fontMetrics;
    const int columns = model()->columnCount();
    for (int i = 0; i < columns; ++i) {
        const int width = header()->sectionSize(i);
        if (width == 0 || header()->isSectionHidden(i))
            continue;
        const int left = header()->sectionPosition(i) - offset;
        if (left > row.right() || left + width < 0)
            continue;
        const int slot = header()->visualIndex(i) == 0 ? kImageSlot : 0;
        if (slot != 0 && !m_serviceIcon.isNull())
            m_serviceIcon.paint(painter, QRect(left + 4, row.top() + 3, 16, 16));
        const QRect cell(left + slot + kCellPadding, row.top(), width - slot - 2 * kCellPadding,
                         row.height());
        if (cell.width() <= 0)
            continue;
        const QString text = metrics.elidedText(model()->index(index.row(), i).data().toString(),
                                                Qt::ElideRight, cell.width());
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void CServiceList::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (model() && model()->rowCount() > 0)
        return;
    if (m_strEmpty.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(20, 20, -20, -20),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_strEmpty);
}

void CServiceList::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click on a row that is not selected selects it alone first.
    const QModelIndex at = indexAt(event->pos());
    if (at.isValid() && !selectionModel()->isRowSelected(at.row(), {}))
        setCurrentIndex(at);
    emit rowContextMenu(event->globalPos());
}

}  // namespace kestrin
