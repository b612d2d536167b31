#pragma once

class QPainter;
class QRect;

namespace kestrin {

// The light-blue backgrounds the program's lists draw behind a selected row
// and behind the row under the mouse pointer.
enum class ItemHighlight { kSelected, kHot };

void DrawItemHighlight(QPainter& painter, const QRect& row, ItemHighlight highlight);

}  // namespace kestrin
