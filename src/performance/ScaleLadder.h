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

// The smallest disk transfer-rate rung that holds the larger of two rates in
// bytes per second.
ScaleRung ChooseDiskRung(double readBytesPerSecond, double writeBytesPerSecond);
// The network throughput rung; the rungs count bits.
ScaleRung ChooseNetworkRung(double receivedBytesPerSecond, double sentBytesPerSecond);

// The rungs every graph starts on.
ScaleRung FirstDiskRung();
ScaleRung FirstNetworkRung();

// The largest of the rates still on a graph; 0 for none.
double LargestValue(std::span<const float> values);
// What a graph draws: each stored rate as a share of the rung's scale. The
// stored rates stay as they are, so a later scale draws them again exactly.
void ScaleHistory(std::span<const float> rates, double scale, std::span<float> shown);

}  // namespace kestrin
