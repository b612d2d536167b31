#include "ui/StringTable.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace kestrin {
namespace {

struct StringEntry {
    unsigned id;
    const char* text;  // UTF-8
};

// Kept sorted by id for the binary search below; texts are shown to the user verbatim.
constexpr std::array kStrings{
    // Details list headers, column i uses 101 + i.
    StringEntry{101, "Name"},
    StringEntry{102, "Image type"},
    StringEntry{103, "PID"},
    StringEntry{104, "Status"},
    StringEntry{105, "User name"},
    StringEntry{106, "Session ID"},
    StringEntry{107, "CPU"},
    StringEntry{108, "CPU time"},
    StringEntry{109, "Working set (memory)"},
    StringEntry{110, "Peak working set (memory)"},
    StringEntry{111, "Working set delta (memory)"},
    StringEntry{112, "Memory (private working set)"},
    StringEntry{113, "Commit size"},
    StringEntry{114, "Paged pool"},
    StringEntry{115, "NP pool"},
    StringEntry{116, "Page faults"},
    StringEntry{117, "PF Delta"},
    StringEntry{118, "Base priority"},
    StringEntry{119, "Handles"},
    StringEntry{120, "Threads"},
    StringEntry{121, "User objects"},
    StringEntry{122, "GDI objects"},
    StringEntry{123, "I/O reads"},
    StringEntry{124, "I/O writes"},
    StringEntry{125, "I/O other"},
    StringEntry{126, "I/O read bytes"},
    StringEntry{127, "I/O write bytes"},
    StringEntry{128, "I/O other bytes"},
    StringEntry{129, "Image path name"},
    StringEntry{130, "Command line"},
    StringEntry{131, "UAC virtualization"},
    StringEntry{132, "Description"},
    StringEntry{133, "Data Execution Prevention"},
    // System-menu About item.
    StringEntry{134, "About Task manager"},
    // Processes list headers.
    StringEntry{135, "Name"},
    StringEntry{136, "Type"},
    StringEntry{137, "Status"},
    StringEntry{138, "Publisher"},
    StringEntry{139, "PID"},
    StringEntry{140, "Process Name"},
    StringEntry{141, "Command Line"},
    StringEntry{142, "CPU"},
    StringEntry{143, "Memory"},
    StringEntry{144, "Disk"},
    StringEntry{145, "Network"},
    // Users list headers.
    StringEntry{146, "User"},
    StringEntry{147, "ID"},
    StringEntry{148, "Session"},
    StringEntry{149, "Client Name"},
    StringEntry{150, "Status"},
    StringEntry{151, "CPU"},
    StringEntry{152, "Memory"},
    StringEntry{153, "Disk"},
    StringEntry{154, "Network"},
    // Time span of the performance graphs per update speed (Low, Normal, High).
    StringEntry{155, "4 Minutes"},
    StringEntry{156, "60 Seconds"},
    StringEntry{157, "30 Seconds"},
    // Compact-mode toggle button.
    StringEntry{158, "Fewer Details"},
    StringEntry{159, "More Details"},
};

constexpr bool IsStrictlySorted() {
    for (std::size_t i = 1; i < kStrings.size(); ++i) {
        if (kStrings[i - 1].id >= kStrings[i].id) {
            return false;
        }
    }
    return true;
}
static_assert(IsStrictlySorted(), "string table must be sorted by id without duplicates");

}  // namespace

QString LoadString(unsigned id) {
    const auto it =
        std::lower_bound(kStrings.begin(), kStrings.end(), id,
                         [](const StringEntry& entry, unsigned key) { return entry.id < key; });
    if (it == kStrings.end() || it->id != id) {
        return {};
    }
    return QString::fromUtf8(it->text);
}

}  // namespace kestrin
