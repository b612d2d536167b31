#pragma once

#include <string>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// The model of the hardware behind a sysfs device directory: the udev
// database's name for it, else the PCI or USB id databases' name of the
// nearest bus device above it. Empty when nothing names it.
std::string HardwareModelName(const std::string& deviceDir, const SysPaths& paths);

// A sysfs path made readable: the part after "devices/" of its real path.
std::string DevicePath(const std::string& deviceDir);

}  // namespace kestrin::platform
