#pragma once

#include <cstdint>

namespace kestrin::platform {

std::uint32_t CurrentProcessId();

}  // namespace kestrin::platform
