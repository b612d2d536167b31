#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "platform/CpuIdentity.h"

namespace kestrin {

struct CacheTexts {
    QString l1;
    QString l2;
    QString l3;
};

// "192KB", "1024KB", "6MB": the sizes of a level's caches added up, data and
// instruction caches alike; the first level always in KB, the others in
// whole MB above 1024 KB.
CacheTexts FormatCacheTexts(const std::vector<platform::CacheDescriptor>& caches);

struct GridShape {
    int rows = 1;
    int cols = 1;
};

// Rows and columns of the per-processor graph: the rows are the largest
// divisor of n not above its square root.
GridShape ProcessorGrid(int processors);

// Days, hours, minutes and whole seconds: "0:01:05:09"; empty when unknown.
QString FormatUptime(std::optional<double> seconds);

// "2.60 GHz"; "0.00 GHz" when the clock is unknown.
QString FormatClock(std::optional<double> mhz);

QString VirtualizationText(platform::Virtualization state);

// The CPU summary of the item list: "12.50%".
QString FormatCpuSummary(double percent);

}  // namespace kestrin

namespace kestrin {

struct SystemInfo;

// Topology and cache texts into the shared figures; false (and nothing
// changed) when the system does not describe its processors.
bool ReadProcessorTopology(SystemInfo& info, const platform::SysPaths& paths = {});

}  // namespace kestrin
