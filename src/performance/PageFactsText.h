#pragma once

#include <QString>
#include <array>

#include "performance/InfoEntry.h"

namespace kestrin {

// A performance page's facts as plain text for the clipboard: the title, the subtitle,
// then one "label<TAB>value" line per figure, the lines of the multi-line cell paired
// label by value. Empty cells are left out; labels lose a trailing colon.
QString PageFactsText(const QString& title, const QString& subtitle,
                      const std::array<InfoEntry, 7>& entries);

}  // namespace kestrin
