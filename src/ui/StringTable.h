#pragma once

#include <QString>

namespace kestrin {

// Text of string-table entry `id`; an empty string for an id the table does not hold.
QString LoadString(unsigned id);

}  // namespace kestrin
