#pragma once

#include <QRect>

#include "performance/PerformanceItem.h"

namespace kestrin {

// Where the controls of one page go in a panel of the given client size.
struct PageLayout {
    QRect graph;
    QRect graphMax;  // maximum caption above the graph
    QRect timeSpan;  // under the graph
    QRect graphMin;
    QRect caption2;  // second caption
    QRect max2;
    QRect extra;  // composition bar or transfer-rate graph; empty without one
    QRect info;
    QRect timeSpan2;  // under the extra window
    QRect min2;
    int right = 0;  // the graph's right edge, where the subtitle ends
};

// The graph's right edge alone, for pages without a graph yet.
int PageRight(int width);

PageLayout ComputePageLayout(int width, int height, PerformanceItemKind kind, bool hasExtra);

}  // namespace kestrin
