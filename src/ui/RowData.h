#pragma once

#include <QString>
#include <cstdint>

namespace kestrin {

struct ProcessRecord;

// Row states of the grouped lists.
enum RowState : std::uint8_t {
    RS_COLLAPSED = 0,  // has an expander, children hidden
    RS_EXPANDED = 1,   // children shown
    RS_LEAF = 2,       // no expander
    RS_CHILD = 3,      // a window row below its process
    RS_GROUP = 255,    // group header
};

// The data behind one row of a grouped list. The record belongs to the process
// table; a row only points at it (null for group headers). A list may keep more per
// row in a type of its own derived from this; the row frees it whole.
struct RowData {
    RowData() = default;
    RowData(const RowData&) = default;
    RowData& operator=(const RowData&) = default;
    virtual ~RowData() = default;

    std::uint8_t group = 0;  // sort key of the row's group
    std::uint8_t state = RS_LEAF;
    std::int32_t iconIndex = -1;
    ProcessRecord* record = nullptr;
    QString windowTitle;
    std::uint32_t hWnd = 0;
    std::int32_t childCount = 0;
    // The process's own windows as last counted, which its name shows as "(n)"; unlike
    // childCount, opening the row does not change it.
    std::int32_t windowCount = 0;
    // Below an application's row, the process of its unit this row (or window) is of;
    // `record` is then the application's leading process, which the row sorts with.
    ProcessRecord* process = nullptr;
};

}  // namespace kestrin
