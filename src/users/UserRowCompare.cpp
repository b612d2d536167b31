/*
 * Orders the Users list into blocks that share a user name and session id, so a process row, which
 * carries its user row's id and name, sorts into its user row's block. Within a block the user row
 * comes first and its processes follow by name and then PID.
 */
#include "users/UserRowCompare.h"

#include "users/UserRowData.h"

namespace kestrin {
namespace {

template <typename T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Session ids are mostly numbers: "3" before "12".
int CompareIds(const std::string& a, const std::string& b) {
    // For example, "3" has one character and "12" has two, so "3" comes first; ids of equal length
    // compare character by character.
    if (a.size() != b.size())
        return Compare(a.size(), b.size());
    return Compare(a, b);
}

int CompareBlocks(const UserRowData& a, const UserRowData& b) {
    const int byName = QString::localeAwareCompare(QString::fromStdString(a.session.userName),
                                                   QString::fromStdString(b.session.userName));
    if (byName != 0)
        return byName;
    // Comparing exactly after the locale comparison keeps distinct names that collate as equal
    // from merging into one block.
    if (const int exact = Compare(a.session.userName, b.session.userName); exact != 0)
        return exact;
    return CompareIds(a.session.id, b.session.id);
}

int CompareProcesses(const CoolListModel::Row& a, const CoolListModel::Row& b) {
    const QString& nameA = a.cells.empty() ? QString() : a.cells[0];
    const QString& nameB = b.cells.empty() ? QString() : b.cells[0];
    if (const int byName = QString::localeAwareCompare(nameA, nameB); byName != 0)
        return byName;
    if (const int exact = Compare(nameA, nameB); exact != 0)
        return exact;
    const ProcessRecord* ra = a.data->record;
    const ProcessRecord* rb = b.data->record;
    // A row without a record sorts before a row with one.
    if (!ra || !rb)
        return Compare(ra != nullptr, rb != nullptr);
    if (const int byPid = Compare(ra->pid, rb->pid); byPid != 0)
        return byPid;
    // The serial decides between records that share a PID.
    return Compare(ra->serial, rb->serial);
}

}  // namespace

bool UserRowLess(const CoolListModel::Row& a, const CoolListModel::Row& b, bool descending) {
    // Rows with data come before rows without, and two rows without data compare as equal.
    if (!a.data || !b.data)
        return a.data && !b.data;
    const UserRowData& da = *UserRow(a.data.get());
    const UserRowData& db = *UserRow(b.data.get());
    if (const int block = CompareBlocks(da, db); block != 0)
        return descending ? block > 0 : block < 0;
    const bool userA = da.state != RS_CHILD;
    const bool userB = db.state != RS_CHILD;
    if (userA != userB)
        return userA;
    const int order = CompareProcesses(a, b);
    return descending ? order > 0 : order < 0;
}

}  // namespace kestrin
