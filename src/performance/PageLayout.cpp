/*
 * Places the rectangles of a performance page from its size and item kind. The graph comes first,
 * with its captions under it, then the optional extra window and the info box. Each later
 * rectangle is placed from the bottom of the one before.
 */
#include "performance/PageLayout.h"

namespace kestrin {

namespace {

constexpr int kLeft = 22;
constexpr int kTop = 72;
constexpr int kMinGraphHeight = 80;
constexpr int kCaptionHeight = 15;

// Keeps the graph at least 80 pixels high.
int KeepMinimum(int bottom) {
    // 152 is kTop plus the minimum height. Example: height 350 gives 350 - 240 = 110, and 110 - 72
    // = 38 is under 80, so 152.
    return bottom - kTop < kMinGraphHeight ? 152 : bottom;
}

QRect Span(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

int PageRight(int width) {
    // Narrow pages keep the right edge at 400 rather than shrinking.
    return width >= 420 ? width - 20 : 400;
}

PageLayout ComputePageLayout(int width, int height, PerformanceItemKind kind, bool hasExtra) {
    PageLayout layout;
    const int right = PageRight(width);
    layout.right = right;
    layout.graphMax = QRect(right - 80, 57, 80, kCaptionHeight);

    // Memory takes 50 more pixels from the graph and disk 20, each time kept at the minimum.
    int bottom = KeepMinimum(height - 240);
    if (kind == PIK_MEMORY)
        bottom = KeepMinimum(bottom - 50);
    if (kind == PIK_DISK)
        bottom = KeepMinimum(bottom - 20);
    layout.graph = Span(kLeft, kTop, right, bottom);

    const int textWidth = right - kLeft - 80;
    layout.timeSpan = QRect(kLeft + 2, bottom, textWidth, kCaptionHeight);
    layout.graphMin = QRect(right - 50, bottom, 50, kCaptionHeight);
    layout.caption2 = QRect(kLeft + 2, bottom + 19, textWidth, kCaptionHeight);
    layout.max2 = QRect(right - 80, bottom + 19, 80, kCaptionHeight);

    // Below the graph comes the extra window, if any, then the info box.
    QRect below = layout.graph;
    if (hasExtra) {
        // The extra window starts 34 pixels under the graph: memory gets its own 48-pixel-high
        // box, disk a 66-pixel height, other kinds the graph's height.
        below.moveTop(bottom + 34);
        if (kind == PIK_MEMORY) {
            below = Span(kLeft + 2, bottom + 36, right - 2, bottom + 84);
        } else if (kind == PIK_DISK) {
            below.setHeight(66);
        }
        layout.extra = below;
    }
    // Without an extra window these come from the graph itself, so the info box sits right under
    // it.
    const int belowBottom = below.top() + below.height();
    const int belowRight = below.left() + below.width();
    layout.info = QRect(below.left(), belowBottom + 27, below.width(), 160);
    layout.timeSpan2 = QRect(below.left() + 2, belowBottom, below.width() - 80, kCaptionHeight);
    layout.min2 = QRect(belowRight - 80, belowBottom, 80, kCaptionHeight);
    return layout;
}

}  // namespace kestrin
