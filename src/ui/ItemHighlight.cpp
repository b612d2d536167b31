/*
 * Paints a selected or hovered row as a light fill with a one-pixel border, the selected one
 * darker; painter state is restored afterwards.
 */
#include "ui/ItemHighlight.h"

#include <QPainter>

namespace kestrin {

void DrawItemHighlight(QPainter& painter, const QRect& row, ItemHighlight highlight) {
    const bool selected = highlight == ItemHighlight::kSelected;
    painter.save();
    painter.fillRect(row, selected ? QColor(204, 232, 255) : QColor(229, 243, 255));
    painter.setPen(selected ? QColor(153, 209, 255) : QColor(204, 232, 255));
    // The outline would extend one pixel right and down, so the rect is shrunk to keep the border
    // inside the row.
    painter.drawRect(row.adjusted(0, 0, -1, -1));
    painter.restore();
}

}  // namespace kestrin
