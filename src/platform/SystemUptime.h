#pragma once

#include <optional>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Seconds since the machine started, as the kernel counts them; none when the
// figure cannot be read.
std::optional<double> ReadSystemUptimeSeconds(const SysPaths& paths = {});

}  // namespace kestrin::platform
