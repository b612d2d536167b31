#pragma once

#include <QPoint>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

namespace kestrin::test {

// Right-clicks `widget` at `at` through its window, as a user's click arrives, and
// follows `path` through the menu that opens: sub-menus are opened by their texts with
// the keyboard, the last entry is clicked. Each menu on the way is handed to `inspect`
// first. Returns whether the last entry was there and enabled; otherwise every open
// menu is closed without a choice.
bool RightClickAndChoose(QWidget* widget, QPoint at, const QStringList& path,
                         const std::function<void(QMenu*)>& inspect = {});

// Right-clicks `viewport` at `at` through its window, so that the press selects what is
// there and turns into a context-menu event as it does for a user, and clicks the entry
// of command `commandId` in the menu that opens. The texts of that menu's entries go to
// `seen` (a disabled one marked " (off)"). Returns whether the entry was there and
// enabled; otherwise the menu is closed without a choice.
bool RightClickAndChooseCommand(QWidget* viewport, QPoint at, unsigned commandId,
                                QStringList* seen = nullptr);

// The texts of the entries of `menu` that carry a check or radio mark.
QStringList CheckedEntries(const QMenu* menu);

}  // namespace kestrin::test
