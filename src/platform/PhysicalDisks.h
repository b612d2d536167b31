#pragma once

#include <string>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Names of the machine's physical disks ("sda", "nvme0n1"), Disk 0 first.
// Virtual, hidden and empty devices are left out; empty when none can be read.
std::vector<std::string> ListPhysicalDisks(const SysPaths& paths = {});

}  // namespace kestrin::platform
