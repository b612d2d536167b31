/*
 * Links the column-header popups of menu 140 to a grouped list's ColumnSetting array.
 * BuildHeaderColumnMenu reads the settings to check the shown columns. ToggleListColumn flips one
 * column and writes the new state back into its setting.
 */
#include "ui/HeaderColumnMenu.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include "settings/SettingsRecord.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/ColumnPlacement.h"
#include "ui/MenuBuilder.h"
#include "ui/ResourceValuesMenu.h"

namespace kestrin {

QMenu* BuildHeaderColumnMenu(const HeaderColumnMenu& menu, const ColumnSetting* columns,
                             std::uint8_t shares, QWidget* parent) {
    const MenuResourceItem& resource = MenuResource(kHeaderMenuId);
    // A popup index past the resource's top-level popups yields nullptr, so callers must check the
    // result.
    if (menu.popup >= resource.items.size())
        return nullptr;
    QMenu* popup = BuildPopupMenu(resource.items[menu.popup], parent);
    const QList<QAction*> actions = popup->actions();
    // Check marks are set only when the popup has more than three actions and starts with the
    // first column id. The two-item details popup therefore gets none.
    if (actions.size() > 3 && actions.first()->data().toUInt() == menu.firstColumnId) {
        for (unsigned id = menu.firstColumnId; id <= menu.lastColumnId; ++id) {
            if (QAction* item = FindMenuAction(popup, id)) {
                item->setCheckable(true);
                // Column 0 has no item, so id firstColumnId maps to columns[1]. For example,
                // Publisher (32812) in the processes popup reads columns[32812 - 32810 + 1] =
                // columns[3].
                item->setChecked(columns[id - menu.firstColumnId + 1].width != 0);
            }
        }
    }
    MarkResourceValues(popup, menu.resourceValuesFirstId, shares);
    return popup;
}

void ToggleListColumn(CCoolListCtrl& list, ColumnSetting& setting, int column, int width) {
    QHeaderView* header = list.Header();
    // Redraw stays off while columns move, so the list repaints once at the end.
    list.SetRedraw(false);
    if (setting.width != 0) {
        // Width 0 together with visible 0 marks the column hidden, and placing it with width 0
        // collapses its section.
        setting.width = 0;
        setting.visible = 0;
        list.PlaceColumn(column, 0, 0);
    } else {
        setting.width = static_cast<decltype(setting.width)>(width);
        setting.visible = 1;
        // At its place: after the nearest shown column that precedes it.
        list.PlaceColumn(column, width, ShownColumnPosition(*header, column, [header](int other) {
                             return header->sectionSize(other) > 0;
                         }));
    }
    list.UpdateVisibleColumns();
    list.SetRedraw(true);
}

}  // namespace kestrin
