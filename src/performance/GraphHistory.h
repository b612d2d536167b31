#pragma once

#include <span>

namespace kestrin {

// Samples per graph cell: slot 0 is the oldest, slot 60 the newest.
inline constexpr int kHistorySlots = 61;
inline constexpr int kNewestSlot = kHistorySlots - 1;

// Moves every cell's samples one slot towards the old end; the newest slot
// keeps its value until the caller writes the new sample.
void ShiftHistory(std::span<float> values);

}  // namespace kestrin
