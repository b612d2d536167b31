/*
 * Ages the per-cell sample histories of the performance graphs by one slot.
 */
#include "performance/GraphHistory.h"

#include <algorithm>

namespace kestrin {

void ShiftHistory(std::span<float> values) {
    // Only whole 61-slot cells shift; a shorter tail is left as it is.
    for (std::size_t cell = 0; cell + kHistorySlots <= values.size(); cell += kHistorySlots) {
        const auto begin = values.begin() + static_cast<std::ptrdiff_t>(cell);
        std::copy(begin + 1, begin + kHistorySlots, begin);
    }
}

}  // namespace kestrin
