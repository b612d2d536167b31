#pragma once

#include "ui/CoolListModel.h"

namespace kestrin {

// Column indexes of the Processes list.
enum ProcessColumn {
    kColName = 0,
    kColType = 1,
    kColStatus = 2,
    kColPublisher = 3,
    kColPid = 4,
    kColProcessName = 5,
    kColCommandLine = 6,
    kColCpu = 7,
    kColMemory = 8,
    kColDisk = 9,
    kColNetwork = 10,
    kProcessColumns = 11,
};

// CPU, Memory, Disk and Network: a first click on them puts the heaviest first.
bool IsLoadColumn(int column);

// Order of two Processes rows by a column: negative when a goes first; texts
// without regard to case, then by the locale. Equal keys
// fall through to the process id, then to the row state (a process before its
// window rows in either direction; `descending` tells which), then to the window
// title, so the order is total. A descending sort calls it with the rows swapped.
// Unless `grouped`, the Name column orders by name alone, as one list.
int CompareRows(const CoolListModel::Row& a, const CoolListModel::Row& b, int column,
                bool descending, bool grouped = true);

}  // namespace kestrin
