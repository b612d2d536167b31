#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "settings/SettingsRecord.h"
#include "ui/AppState.h"
#include "users/CUsersView.h"

namespace kestrin::test {

// The program's shared state, without the application around it, with the default
// settings.
class TestState : public AppState {
public:
    TestState();
    void SaveSettings() override {}
};

// Texts of a row; "<no row>" when out of range.
QString Cell(const CUsersView& view, int row, int column);
// The User cells in list order, child rows indented by two blanks.
QStringList Names(const CUsersView& view);
// The user row of a session; -1 when it has none.
int RowOfSession(const CUsersView& view, const char* id);

// Mouse on a row, as a user does.
void ClickRow(CUsersView& view, int row);
void DoubleClickRow(CUsersView& view, int row);
void ClickHeader(CUsersView& view, int column);
// Right-clicks the row and picks the item with the command id. Returns whether the
// item was there and enabled (the menu is closed without a choice otherwise); `seen`
// receives the menu's texts with "(off)" after disabled ones.
bool ChooseFromMenu(CUsersView& view, int row, unsigned commandId, QStringList* seen = nullptr);
// The message box the view opened, once it is there; null after a wait in vain.
QMessageBox* WaitForBox(CUsersView& view);
// Clicks the box's button of that text.
void Press(QMessageBox* box, const QString& buttonText);

}  // namespace kestrin::test
