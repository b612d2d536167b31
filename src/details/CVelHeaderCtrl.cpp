#include "details/CVelHeaderCtrl.h"

#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace kestrin {

CVelHeaderCtrl::CVelHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void CVelHeaderCtrl::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The style draws the label unclipped by itself, aligned in the label area: a
    // right-aligned label wider than that area would lose its start.
    QStyleOptionHeader section(*option);
    section.rect = QRect(0, 0, sectionSize(logicalIndex), height());
    const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &section, this).width();
    option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(room, 0));
}

}  // namespace kestrin
