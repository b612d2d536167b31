#pragma once

#include <QString>
#include <vector>

namespace kestrin {

class ProcessTable;
struct ProcessRecord;

// Columns whose first click puts the heaviest first (CPU, times, memory, page
// faults, handles, threads, window-system objects, I/O); the others sort ascending
// first.
bool IsDetailsLoadColumn(int column);
// Columns that sort by their text; the others by a figure.
bool IsDetailsTextColumn(int column);
// The figure a row sorts by in a figure column.
double DetailsFigure(const ProcessRecord& record, int column);

// Order of two records by a column, ascending: texts without regard to case, then
// by the locale; figures as numbers; equal keys fall back to the PID so the order is
// total. Texts that only a cell holds (status, image type, DEP) are `textA` and
// `textB` when given. Negative, 0 or positive.
int CompareDetailsRows(const ProcessRecord& a, const ProcessRecord& b, int column,
                       const QString* textA = nullptr, const QString* textB = nullptr);

// Keeps the rows of the process table in the order of one column and direction.
// Allocates nothing per comparison; the order it computes lives in reused storage.
class DetailsSorter {
public:
    static constexpr int kUnsorted = -1;

    int Column() const { return m_column; }
    bool Descending() const { return m_descending; }
    void Set(int column, bool descending);
    // A header click: the same column again reverses, another one starts with its
    // first direction.
    void Click(int column);

    // Whether row a goes before row b.
    bool Before(const ProcessTable& table, int a, int b) const;
    // The rows in sorted order (order[i] is the row now at i), or false when they
    // are in order already.
    bool Plan(const ProcessTable& table, std::vector<int>& order) const;

private:
    int m_column = kUnsorted;
    bool m_descending = false;
};

}  // namespace kestrin
