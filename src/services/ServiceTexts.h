#pragma once

#include <QString>
#include <string_view>

namespace kestrin {

// The Status cell of a service state number.
QString ServiceStateText(int state);

// The Start type cell of a start type number.
QString StartTypeText(int startType);

// The service-host group named by "-k <group>" in a service's command; empty
// when the command has no "-k" word or nothing follows it.
QString ServiceGroup(std::string_view binaryPath);

}  // namespace kestrin
