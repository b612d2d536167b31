/*
 * Compares process records by one Details column and orders the table's rows with that comparison.
 * Text columns compare strings, taken from the record when it holds the text and from the table's
 * cell otherwise; other columns compare DetailsFigure values, and ties fall back to the PID.
 * DetailsSorter keeps the column and direction, Before applies them to two rows, and Plan turns
 * them into a permutation only when the rows are out of order.
 */
#include "details/DetailsSort.h"

#include <algorithm>
#include <numeric>

#include "details/DetailsColumn.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/TextOrder.h"

namespace kestrin {
using namespace details_column;
namespace {

// A three-way result built from operator< alone: -1, 1, or 0 when neither value is less.
template <typename T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Null for columns whose text lives only in the table's cells, such as image type, status and DEP,
// which tells callers to use those cells.
const QString* RecordText(const ProcessRecord& record, int column) {
    switch (column) {
        case kName:
            return &record.name;
        case kUserName:
            return &record.userName;
        case kImagePath:
            return &record.imagePath;
        case kCommandLine:
            return &record.commandLine;
        case kDescription:
            return &record.description;
        default:
            return nullptr;
    }
}

}  // namespace

// Columns 6–16 and 18–27, so base priority (17) starts ascending.
bool IsDetailsLoadColumn(int column) {
    return (column >= kCpu && column <= kPageFaultDelta) ||
           (column >= kHandles && column <= kIoOtherBytes);
}

bool IsDetailsTextColumn(int column) {
    return column == kName || column == kImageType || column == kStatus || column == kUserName ||
           column >= kImagePath;
}

double DetailsFigure(const ProcessRecord& r, int column) {
    switch (column) {
        case kPid:
            return r.pid;
        case kSessionId:
            return r.sessionId;
        case kCpu:
            return r.cpuPercent;
        case kCpuTime:
            return r.cpuTime;
        case kWorkingSet:
            return r.workingSet;
        case kPeakWorkingSet:
            return r.peakWorkingSet;
        case kWorkingSetDelta:
            return r.workingSetDelta;
        case kPrivateWorkingSet:
            // Whole kilobytes, as shown.
            return static_cast<double>(static_cast<std::int64_t>(r.privateWorkingSetKB));
        case kCommitSize:
            return r.commitSize;
        case kPagedPool:
            return r.pagedPool;
        case kNonPagedPool:
            return r.nonPagedPool;
        case kPageFaults:
            return r.pageFaults;
        case kPageFaultDelta:
            return r.pageFaultDelta;
        case kBasePriority:
            return r.basePriority;
        case kHandles:
            return r.handles;
        case kThreads:
            return r.threads;
        case kUserObjects:
            return r.userObjects;
        case kGdiObjects:
            return r.gdiObjects;
        default:
            if (column >= kIoReads && column <= kIoOtherBytes)
                return static_cast<double>(r.io[static_cast<std::size_t>(column - kIoReads)]);
            return 0.0;
    }
}

int CompareDetailsRows(const ProcessRecord& a, const ProcessRecord& b, int column,
                       const QString* textA, const QString* textB) {
    int primary = 0;
    if (IsDetailsTextColumn(column)) {
        const QString* x = RecordText(a, column);
        const QString* y = RecordText(b, column);
        if (!x || !y) {
            x = textA;
            y = textB;
        }
        // If either side still has no text, the key counts as equal and the PID decides.
        if (x && y)
            primary = CompareListTexts(*x, *y);
    } else {
        primary = Order(DetailsFigure(a, column), DetailsFigure(b, column));
    }
    return primary != 0 ? primary : Order(a.pid, b.pid);
}

void DetailsSorter::Set(int column, bool descending) {
    m_column = column;
    m_descending = column != kUnsorted && descending;
}

void DetailsSorter::Click(int column) {
    if (column == m_column)
        m_descending = !m_descending;
    else
        Set(column, IsDetailsLoadColumn(column));
}

bool DetailsSorter::Before(const ProcessTable& table, int a, int b) const {
    if (m_descending)
        std::swap(a, b);
    // Whether the text lives on the record depends only on the column, so testing row a is enough;
    // the swap above makes descending reverse the PID fallback as well.
    const bool cells = IsDetailsTextColumn(m_column) && !RecordText(*table.Record(a), m_column);
    return CompareDetailsRows(*table.Record(a), *table.Record(b), m_column,
                              cells ? &table.Cell(a, m_column) : nullptr,
                              cells ? &table.Cell(b, m_column) : nullptr) < 0;
}

bool DetailsSorter::Plan(const ProcessTable& table, std::vector<int>& order) const {
    const int count = table.Count();
    if (m_column == kUnsorted || count < 2)
        return false;
    int row = 1;
    // Scans for the first row that belongs before its predecessor; if there is none, the rows are
    // already sorted and order is left untouched. With rows already ordered 0, 1, 2, the scan
    // reaches count and returns false.
    while (row < count && !Before(table, row, row - 1))
        ++row;
    if (row == count)
        return false;
    order.resize(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorts the indices 0 to count − 1 rather than the records, so order[i] names the row that
    // belongs at position i.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Before(table, a, b); });
    return true;
}

}  // namespace kestrin
