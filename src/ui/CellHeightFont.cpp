/*
 * Builds a plain sans-serif font and shrinks its pixel size one step at a time until the line
 * height fits the cell.
 */
#include "ui/CellHeightFont.h"

#include <QFontMetrics>

namespace kestrin {

QFont CellHeightFont(const QString& family, int cellHeight) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // At 2 pixels the loop stops even if the line still overflows.
    for (int pixels = cellHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    return font;
}

}  // namespace kestrin
