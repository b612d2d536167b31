#pragma once

#include <functional>
#include <vector>

class QHeaderView;

namespace kestrin {

// The display position for moveSection that puts a column being shown at its place:
// right after the nearest shown column that precedes it in the list's own column
// order (the first column is always shown), wherever the user has moved that one.
int ShownColumnPosition(const QHeaderView& header, int column,
                        const std::function<bool(int column)>& shown);

// Puts the header's sections in a display order (order[visual] = column).
void ApplyColumnOrder(QHeaderView& header, const std::vector<int>& order);

// The display position of every column (result[column] = visual).
std::vector<int> ColumnPositions(const QHeaderView& header);

}  // namespace kestrin
