#pragma once

#include <cstdint>
#include <vector>

#include "settings/SettingsRecord.h"

namespace kestrin {

// Where a column setting keeps its display position plus one.
inline std::uint8_t& PositionByte(ColumnSetting& column) {
    return column.order5[0];
}
inline std::uint8_t PositionByte(const ColumnSetting& column) {
    return column.order5[0];
}
inline std::uint8_t& PositionByte(DetailsColumnSetting& column) {
    return column.order6[0];
}
inline std::uint8_t PositionByte(const DetailsColumnSetting& column) {
    return column.order6[0];
}

// The display order a list's column settings keep in their position bytes:
// order[visual] = column. Empty when they keep none (a file of an older version)
// or one that is not a whole order (every column once), which then counts as none.
template <typename Column>
std::vector<int> StoredColumnOrder(const Column* columns, int count) {
    std::vector<int> order(static_cast<std::size_t>(count), -1);
    for (int column = 0; column < count; ++column) {
        const int visual = int{PositionByte(columns[column])} - 1;
        if (visual < 0 || visual >= count || order[static_cast<std::size_t>(visual)] >= 0)
            return {};
        order[static_cast<std::size_t>(visual)] = column;
    }
    return order;
}

// Keeps a display order (visualOf[column] = its display position) in the settings.
template <typename Column>
void StoreColumnOrder(Column* columns, int count, const std::vector<int>& visualOf) {
    for (int column = 0; column < count && column < static_cast<int>(visualOf.size()); ++column) {
        PositionByte(columns[column]) =
            static_cast<std::uint8_t>(visualOf[static_cast<std::size_t>(column)] + 1);
    }
}

}  // namespace kestrin
