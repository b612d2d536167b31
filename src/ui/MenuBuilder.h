#pragma once

#include "ui/MenuResource.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kestrin {

// Builds a QMenu from a popup of a menu resource. Every command action carries its command
// id in QAction::data() as uint; a tab in a text is kept, so the menu shows the part after it
// as the shortcut label (no key sequence is bound).
QMenu* BuildPopupMenu(const MenuResourceItem& popup, QWidget* parent);

// Appends the top-level popups of `menu` to the menu bar.
void FillMenuBar(QMenuBar* bar, const MenuResourceItem& menu);

// The first action below `menuOrBar` (a QMenu or QMenuBar, searched depth-first through
// sub-menus) whose command id is `id`; nullptr when there is none.
QAction* FindMenuAction(const QWidget* menuOrBar, unsigned id);

}  // namespace kestrin
