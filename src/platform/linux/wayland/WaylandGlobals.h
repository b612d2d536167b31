#pragma once

#include <string>
#include <string_view>

namespace kestrin::platform {

// Whether the compositor at `socket` (a display name, an absolute socket path, or empty
// for the session's own) announces a global of that interface. One round trip; false
// when no compositor answers.
bool CompositorOffers(const std::string& socket, std::string_view interface);

}  // namespace kestrin::platform
