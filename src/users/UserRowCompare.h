#pragma once

#include "ui/CoolListModel.h"

namespace kestrin {

// The order of the Users list, whatever column was clicked: blocks of a user row and
// its processes, by user name and then session; in each block the user row first and
// its processes by name, then PID. Descending reverses the blocks and the processes
// in each, and still puts every user row above its processes. Rows are UserRowData.
bool UserRowLess(const CoolListModel::Row& a, const CoolListModel::Row& b, bool descending);

}  // namespace kestrin
