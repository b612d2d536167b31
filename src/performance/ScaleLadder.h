#pragma once

#include <QString>
#include <span>

namespace kestrin {

// One rung of a rate graph's scale: the caption and the rate at the top of
// the graph in bytes per second.
struct ScaleRung {
    QString label;
    double scale = 0.0;
};

// The disk transfer-rate rung for the larger of two rates in bytes per second.
ScaleRung ChooseDiskRung(double readBytesPerSecond, double writeBytesPerSecond);
// The network throughput rung; the rungs count bits.
ScaleRung ChooseNetworkRung(double receivedBytesPerSecond, double sentBytesPerSecond);

// The rungs every graph starts on.
ScaleRung FirstDiskRung();
ScaleRung FirstNetworkRung();

// Keeps a history's curve where it was when the scale changes from oldScale
// to newScale: every value is divided by newScale / oldScale.
void RescaleHistory(std::span<float> values, double oldScale, double newScale);

}  // namespace kestrin
