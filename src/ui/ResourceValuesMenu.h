#pragma once

#include <cstdint>
#include <optional>

class QMenu;

namespace kestrin {

// A choice of a "Resource values" popup: the column (a ResourceShareBit) and whether it
// shows shares ("Percents") or the figures themselves ("Values").
struct ResourceValuesChoice {
    std::uint8_t bit = 0;
    bool share = false;
};

// The choice that command `id` stands for in a popup whose six ids start at `firstId`
// (Memory, Disk, Network, each Percents then Values); empty for any other id.
std::optional<ResourceValuesChoice> ResourceValuesCommand(unsigned id, unsigned firstId);

// Puts the radio marks of such a popup in `menu` on the current choice of each column.
void MarkResourceValues(QMenu* menu, unsigned firstId, std::uint8_t shares);

}  // namespace kestrin
