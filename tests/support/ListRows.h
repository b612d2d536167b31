#pragma once

// Rows of the grouped process list as tests find and click them.

#include <QTest>
#include <cstdint>

#include "procinfo/ProcessRecord.h"
#include "ui/CCoolListCtrl.h"

namespace kestrin::test {

// The process row of a PID (its first window row with `windowRow`); -1 when none.
inline int RowOfProcess(const CoolListModel& model, std::uint32_t pid, bool windowRow = false) {
    for (int row = 0; row < model.Count(); ++row) {
        const RowData* data = model.Data(row);
        if (data && data->record && data->record->pid == pid &&
            (data->state == RS_CHILD) == windowRow)
            return row;
    }
    return -1;
}

// Clicks a row as the user does, on its name; whether it is then the selected one.
inline bool ClickListRow(CCoolListCtrl& list, int row) {
    if (row < 0)
        return false;
    CoolListModel& model = *list.Model();
    list.scrollTo(model.index(row, 0));
    const QPoint at(150, list.visualRect(model.index(row, 0)).center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    return list.SelectedRow() == row;
}

}  // namespace kestrin::test
