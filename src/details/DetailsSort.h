#pragma once

namespace kestrin {

struct ProcessRecord;

// Order of two Details rows for a header click: name, PID, user name and
// private working set sort; names compare without regard to case, then by the
// locale; equal keys fall back to the PID so the order is total. Any other column leaves every pair
// equal. Negative, 0 or positive.
int CompareDetailsRows(const ProcessRecord& a, const ProcessRecord& b, int column);

}  // namespace kestrin
