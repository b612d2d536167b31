/*
 * Reads and sets the display order of a header's sections, and finds where a shown column must
 * move to follow its nearest shown predecessor.
 */
#include "ui/ColumnPlacement.h"

#include <QHeaderView>

namespace kestrin {

int ShownColumnPosition(const QHeaderView& header, int column,
                        const std::function<bool(int column)>& shown) {
    int before = -1;
    for (int other = column - 1; other >= 0 && before < 0; --other) {
        if (shown(other))
            before = other;
    }
    const int from = header.visualIndex(column);
    // With no shown column before it, the column goes to the front.
    if (before < 0)
        return 0;
    // A column at display position 5 following one at 2 gets 3; one at 1 gets 2, since its removal
    // shifts that predecessor to 1.
    const int after = header.visualIndex(before);
    // moveSection counts the target once the column has left its old place.
    return from < after ? after : after + 1;
}

void ApplyColumnOrder(QHeaderView& header, const std::vector<int>& order) {
    for (int visual = 0; visual < static_cast<int>(order.size()); ++visual) {
        const int column = order[static_cast<std::size_t>(visual)];
        // Column numbers outside the header's range are skipped.
        if (column >= 0 && column < header.count())
            header.moveSection(header.visualIndex(column), visual);
    }
}

std::vector<int> ColumnPositions(const QHeaderView& header) {
    std::vector<int> positions(static_cast<std::size_t>(header.count()));
    for (int column = 0; column < header.count(); ++column)
        positions[static_cast<std::size_t>(column)] = header.visualIndex(column);
    return positions;
}

}  // namespace kestrin
