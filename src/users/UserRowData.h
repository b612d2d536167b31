#pragma once

#include <memory>

#include "platform/Sessions.h"
#include "procinfo/ProcessRecord.h"
#include "ui/RowData.h"

namespace kestrin {

// A row of the Users list. A user row owns the blank record that carries its user
// name (so the record goes with the row) and knows its session; a process row knows
// the session of the user row it stands under, so that sorting keeps each user row
// together with its processes.
struct UserRowData : RowData {
    std::unique_ptr<ProcessRecord> blank;  // user rows only
    platform::SessionInfo session;         // process rows: its user row's id and user name
    int processCount = 0;                  // user rows: the user's processes, as last counted
    // User rows: the sums of the user's processes the last tick showed, kept so that a
    // change of "Resource values" shows them anew at once.
    bool summed = false;
    double memoryKB = 0.0;
    double diskRate = 0.0;
    double networkRate = 0.0;
};

inline UserRowData* UserRow(RowData* data) {
    return static_cast<UserRowData*>(data);
}
inline const UserRowData* UserRow(const RowData* data) {
    return static_cast<const UserRowData*>(data);
}

}  // namespace kestrin
