#include "performance/WaveGeometry.h"

#include <algorithm>

#include "performance/GraphHistory.h"

namespace kestrin {

namespace {

template <typename Height>
CurvePolygon Curve(const QRect& plot, const float* values, Height height) {
    const double left = plot.left();
    const double right = plot.left() + plot.width();
    const double bottom = plot.top() + plot.height();
    const double step = (right - left) / 60.0;
    CurvePolygon points;
    for (int s = 0; s < kHistorySlots; ++s) {
        points[s] = QPointF(left + step * s, height(values[s]));
    }
    points[0].setX(left);
    points[kNewestSlot].setX(right);
    points[61] = QPointF(right, bottom);
    points[62] = QPointF(left, bottom);
    return points;
}

}  // namespace

CurvePolygon GraphCurve(const QRect& plot, const float* values) {
    const double top = plot.top();
    const double bottom = plot.top() + plot.height();
    return Curve(plot, values, [=](float v) {
        return v >= 1.0f ? top + 1 : bottom - (bottom - top) * static_cast<double>(v);
    });
}

CurvePolygon MiniGraphCurve(const QRect& plot, const float* values) {
    const double top = plot.top();
    const double bottom = plot.top() + plot.height();
    return Curve(plot, values, [=](float v) {
        if (v >= 1.0f)
            return top + 1;
        if (v <= 0.0f)
            return bottom - 1;
        return bottom - (bottom - top) * static_cast<double>(v);
    });
}

double GridSpacing(int cellWidth) {
    const double divisions = cellWidth < 380 ? 6 : cellWidth < 600 ? 10 : 20;
    return cellWidth / divisions;
}

float AdvanceGridPhase(float phase, int cellWidth) {
    phase += static_cast<float>(cellWidth / 60.0);
    if (phase > GridSpacing(cellWidth))
        phase -= static_cast<float>(GridSpacing(cellWidth));
    return phase;
}

std::array<int, 9> HorizontalGridLines(int row, int cellHeight) {
    const double step = (cellHeight - 4) / 10.0;
    std::array<int, 9> ys;
    for (int k = 0; k < 9; ++k) {
        ys[k] = static_cast<int>(row * cellHeight + 2 + step + k * step);
    }
    return ys;
}

std::vector<int> VerticalGridLines(int col, int cellWidth, float phase) {
    const double spacing = GridSpacing(cellWidth);
    std::vector<int> xs;
    if (spacing <= 0)
        return xs;
    const double start = col * cellWidth + 2 + spacing - phase;
    for (double v = start; v < start + cellWidth; v += spacing) {
        xs.push_back(static_cast<int>(v));
    }
    return xs;
}

std::array<int, 4> CompositionWidths(double installedBytes, double totalPhys, double inUse,
                                     double modified, double standby, int width) {
    std::array<int, 4> widths{};
    if (installedBytes <= 0)
        return widths;
    const auto share = [=](double bytes) {
        return static_cast<int>(std::max(0.0, bytes) / installedBytes * width);
    };
    widths[0] = share(installedBytes - totalPhys);
    widths[1] = share(inUse);
    widths[2] = share(modified);
    const int used = widths[0] + widths[1] + widths[2];
    widths[3] = std::clamp(share(standby), 0, std::max(0, width - used));
    return widths;
}

}  // namespace kestrin
