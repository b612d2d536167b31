#pragma once

#include <optional>

#include "platform/ProcessQueries.h"

namespace kestrin {

// The "Set Priority" entries of the row menus and the classes they stand for.
std::optional<platform::PriorityClass> PriorityOfCommand(unsigned id);
// The entry that carries the radio mark for a process of that class; none for Unknown.
std::optional<unsigned> CommandOfPriority(platform::PriorityClass priority);

}  // namespace kestrin
