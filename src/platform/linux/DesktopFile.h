#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DesktopEntries.h"

namespace kestrin::platform::desktop {

// The [Desktop Entry] group of a launcher file, Name taken in the given message
// locale. Empty for a file without that group, for types other than Application
// and for entries marked Hidden (deleted).
std::optional<DesktopEntry> ParseDesktopFile(std::string_view text, std::string_view locale);

// Exec split into arguments as a launcher splits it, quoting removed. Field codes
// (%f, %U, ...) stay in their arguments.
std::vector<std::string> SplitExec(std::string_view exec);

// Keys of localised values to look for, best first: "de_DE.UTF-8@euro" gives
// "de_DE@euro", "de_DE", "de@euro", "de".
std::vector<std::string> LocaleKeys(std::string_view locale);

}  // namespace kestrin::platform::desktop
