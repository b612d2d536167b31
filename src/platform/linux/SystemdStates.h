#pragma once

#include <string_view>

namespace kestrin::platform::systemd {

// A unit's ActiveState and FreezerState as a service state number; a frozen
// or thawing unit reports its freezer state first.
int ServiceStateOf(std::string_view activeState, std::string_view freezerState);

// A unit file's enablement state ("enabled", "static", "masked", ...) as a start type.
int StartTypeOf(std::string_view unitFileState);

}  // namespace kestrin::platform::systemd
