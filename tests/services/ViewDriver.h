#pragma once

#include <QString>

#include "services/CServicesView.h"
#include "ui/AppState.h"

namespace kestrin::test {

// The program's shared state, without the application around it.
class TestState : public AppState {
public:
    void SaveSettings() override {}
};

// Row and cell of a service by name; -1 and "<no row>" when it is not listed.
int RowOf(const CServicesView& view, const QString& name);
QString CellOf(const CServicesView& view, const QString& name, int column);
// The names in list order.
QStringList NamesInOrder(const CServicesView& view);

// A left click on the service's row, with modifiers (Ctrl adds to the selection).
void ClickRow(CServicesView& view, const QString& name,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A left click on a column header.
void ClickHeader(CServicesView& view, int column);

// Right-clicks the service's row as a user does and picks the menu item with
// the command id. Returns whether the item was there and enabled; a disabled
// one leaves the menu closed without a choice.
bool ChooseFromMenu(CServicesView& view, const QString& name, unsigned commandId);

}  // namespace kestrin::test
