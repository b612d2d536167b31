#pragma once

#include <QPointF>
#include <QRect>
#include <array>
#include <vector>

namespace kestrin {

// A curve over a history: 61 sample points, then the bottom-right and
// bottom-left corners that close the filled area.
using CurvePolygon = std::array<QPointF, 63>;

// Page graphs: samples at or above full scale sit one pixel below the top;
// values below 0 are not held back. `plot` uses exclusive right and bottom.
CurvePolygon GraphCurve(const QRect& plot, const float* values);

// Mini graphs of the item list: held one pixel inside the top and the bottom.
CurvePolygon MiniGraphCurve(const QRect& plot, const float* values);

// Distance between vertical grid lines in a cell of the given width.
double GridSpacing(int cellWidth);

// The scroll phase after one more paint.
float AdvanceGridPhase(float phase, int cellWidth);

// The y of the nine horizontal grid lines of one cell row.
std::array<int, 9> HorizontalGridLines(int row, int cellHeight);

// The x of the vertical grid lines of one cell column.
std::vector<int> VerticalGridLines(int col, int cellWidth, float phase);

// Pixel widths of the hardware-reserved, in-use, modified and standby
// segments of a bar `width` pixels wide standing for installed bytes.
std::array<int, 4> CompositionWidths(double installedBytes, double totalPhys, double inUse,
                                     double modified, double standby, int width);

}  // namespace kestrin
