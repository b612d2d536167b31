/*
 * Turns MenuResourceItem trees into Qt menus and finds their actions again by command id.
 * BuildPopupMenu and AddEntries recurse into each other, creating one QMenu per popup. Each QMenu
 * is parented to the menu or bar above it, so the whole tree is deleted with its root.
 */
#include "ui/MenuBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

namespace kestrin {
namespace {

void AddEntries(QMenu* menu, const MenuResourceItem& popup) {
    for (const MenuResourceItem& item : popup.items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            menu->addMenu(BuildPopupMenu(item, menu));
        } else {
            QAction* action = menu->addAction(item.text);
            // The id is stored as an unsigned QVariant, which FindMenuAction reads back with
            // toUInt.
            action->setData(QVariant::fromValue(item.id));
        }
    }
}

}  // namespace

QMenu* BuildPopupMenu(const MenuResourceItem& popup, QWidget* parent) {
    auto* menu = new QMenu(popup.text, parent);
    AddEntries(menu, popup);
    return menu;
}

void FillMenuBar(QMenuBar* bar, const MenuResourceItem& menu) {
    for (const MenuResourceItem& popup : menu.items) {
        bar->addMenu(BuildPopupMenu(popup, bar));
    }
}

QAction* FindMenuAction(const QWidget* menuOrBar, unsigned id) {
    for (QAction* action : menuOrBar->actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindMenuAction(sub, id)) {
                return found;
            }
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace kestrin
