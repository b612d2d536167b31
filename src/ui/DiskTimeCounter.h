#pragma once

#include <memory>

#include "platform/SystemDiskTime.h"

namespace kestrin {

// The machine-wide disk busy counter that the Processes header totals.
// status stays non-zero until the counter has been opened.
struct DiskTimeCounter {
    int status = -1;
    std::unique_ptr<platform::SystemDiskTime> counter;
};

}  // namespace kestrin
