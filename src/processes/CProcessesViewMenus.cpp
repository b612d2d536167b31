// The Processes view's menus: the row menu, and the header menu that hides and shows columns.
#include "processes/CProcessesView.h"

#include <QMenu>

#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {

void CProcessesView::ShowRowMenu(const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(kContextMenuId);
    if (kProcessesListPopup >= menu.items.size())
        return;
    QMenu* popup = BuildPopupMenu(menu.items[kProcessesListPopup], this);
    if (QAction* chosen = popup->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    popup->deleteLater();
}

void CProcessesView::ShowHeaderMenu(const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(kHeaderMenuId);
    if (kProcessesHeaderPopup >= menu.items.size())
        return;
    QMenu* popup = BuildPopupMenu(menu.items[kProcessesHeaderPopup], this);
    const QList<QAction*> actions = popup->actions();
    if (actions.size() > 3 && actions.first()->data().toUInt() == cmd::kProcessColumnFirst) {
        for (unsigned id = cmd::kProcessColumnFirst; id <= cmd::kProcessColumnLast; ++id) {
            if (QAction* item = FindMenuAction(popup, id)) {
                item->setCheckable(true);
                item->setChecked(ProcessColumns()[id - cmd::kProcessColumnFirst + 1].width != 0);
            }
        }
    }
    if (QAction* chosen = popup->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    popup->deleteLater();
}

void CProcessesView::OnCommand(unsigned id) {
    if (id >= cmd::kProcessColumnFirst && id <= cmd::kProcessColumnLast) {
        ToggleColumn(static_cast<int>(id - cmd::kProcessColumnFirst) + 1);
    }
    // The row menu's commands are offered without behaviour.
}

void CProcessesView::ToggleColumn(int column) {
    ColumnSetting& setting = ProcessColumns()[column];
    QHeaderView* header = m_list->Header();
    m_list->SetRedraw(false);
    if (setting.width != 0) {
        setting.width = 0;
        setting.visible = 0;
        m_list->PlaceColumn(column, 0, 0);
    } else {
        setting.width = kShownColumnWidth;
        setting.visible = 1;
        // Right after Name, counted once this column has left its old place.
        const int name = header->visualIndex(kColName);
        const int from = header->visualIndex(column);
        m_list->PlaceColumn(column, kShownColumnWidth, from < name ? name : name + 1);
    }
    m_list->UpdateVisibleColumns();
    m_list->SetRedraw(true);
}

}  // namespace kestrin
