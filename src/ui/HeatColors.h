#pragma once

#include <QColor>

namespace kestrin {

// Shades of the resource cells (CPU, memory, disk, network) of the grouped lists.
inline QColor HeatIdleColor() {
    return {255, 244, 196};
}  // idle cell, band below the rows
inline QColor HeatBusyColor() {
    return {249, 236, 168};
}  // any other cell of a process
inline QColor HeatGroupColor() {
    return {255, 249, 228};
}  // cell of a group header

}  // namespace kestrin
