#pragma once

#include <cstdint>

class QMenu;
class QWidget;

namespace kestrin {

class CCoolListCtrl;
struct ColumnSetting;

// Where a grouped list's header popup sits in the menu resource and its command ids.
struct HeaderColumnMenu {
    unsigned popup;
    unsigned firstColumnId;  // the item of column 1; column 0 cannot be hidden
    unsigned lastColumnId;
    unsigned resourceValuesFirstId;
};

// The header popup with a check mark on every shown column and the radio marks of its
// "Resource values" choices; nullptr when the resource has no such popup.
QMenu* BuildHeaderColumnMenu(const HeaderColumnMenu& menu, const ColumnSetting* columns,
                             std::uint8_t shares, QWidget* parent);

// Hides a shown column, or shows a hidden one `width` wide at its place: after the
// nearest shown column that precedes it in the list's column order.
void ToggleListColumn(CCoolListCtrl& list, ColumnSetting& setting, int column, int width);

}  // namespace kestrin
