/*
 * Maps the six Set Priority menu commands to priority classes and back through one table, each
 * lookup a linear scan that returns the first matching pair.
 */
#include "actions/PriorityCommands.h"

#include <array>
#include <utility>

#include "ui/MenuResource.h"

namespace kestrin {
namespace {

using platform::PriorityClass;

constexpr std::array<std::pair<unsigned, PriorityClass>, 6> kEntries = {{
    {cmd::kPriorityRealtime, PriorityClass::Realtime},
    {cmd::kPriorityHigh, PriorityClass::High},
    {cmd::kPriorityAboveNormal, PriorityClass::AboveNormal},
    {cmd::kPriorityNormal, PriorityClass::Normal},
    {cmd::kPriorityBelowNormal, PriorityClass::BelowNormal},
    {cmd::kPriorityLow, PriorityClass::Low},
}};

}  // namespace

std::optional<PriorityClass> PriorityOfCommand(unsigned id) {
    for (const auto& [command, priority] : kEntries) {
        if (command == id)
            return priority;
    }
    return std::nullopt;
}

// A class absent from the table, such as Unknown, yields no command, so no menu entry gets the
// mark.
std::optional<unsigned> CommandOfPriority(PriorityClass priority) {
    for (const auto& [command, entry] : kEntries) {
        if (entry == priority)
            return command;
    }
    return std::nullopt;
}

}  // namespace kestrin
