/*
 * Drives a CUsersView in tests the way a user would: it reads cell texts and names from the list's
 * model, turns row and column numbers into viewport points, sends real mouse events through QTest,
 * and waits for and answers the message boxes the view opens. RowPoint scrolls a row into view
 * before taking its centre, so every row helper also works on rows that are off screen. TestState
 * gives the view an AppState whose SaveSettings does nothing.
 */
#include "UsersDriver.h"

#include "MenuPath.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"
#include "ui/MenuBuilder.h"
#include "ui/RowData.h"

namespace kestrin::test {

TestState::TestState() {
    // The settings are read from a path under /nonexistent, so no settings file on the test
    // machine can take part.
    LoadSettingsRecord(QStringLiteral("/nonexistent/Kestrin.cfg"), m_settings);
}

QString Cell(const CUsersView& view, int row, int column) {
    const CoolListModel* model = view.List()->Model();
    // Rows outside the model give the marker text instead of reaching Text.
    if (row < 0 || row >= model->Count())
        return QStringLiteral("<no row>");
    return model->Text(row, column);
}

QStringList Names(const CUsersView& view) {
    const CoolListModel* model = view.List()->Model();
    QStringList names;
    for (int row = 0; row < model->Count(); ++row) {
        const RowData* data = model->Data(row);
        // Data may be null; such rows count as top rows and get no indent.
        const bool child = data && data->state == RS_CHILD;
        names << (child ? QStringLiteral("  ") : QString()) + model->Text(row, 0);
    }
    return names;
}

int RowOfSession(const CUsersView& view, const char* id) {
    return view.FindSessionRow(id);
}

static QPoint RowPoint(CUsersView& view, int row) {
    CCoolListCtrl* list = view.List();
    // The point is taken in the status column, and visualRect is in viewport coordinates, which is
    // why every click goes to viewport(); scrollTo comes first so the rectangle is on screen.
    const QModelIndex index = list->Model()->index(row, CUsersView::kColStatus);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

void ClickRow(CUsersView& view, int row) {
    QTest::mouseClick(view.List()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(view, row));
}

void DoubleClickRow(CUsersView& view, int row) {
    const QPoint at = RowPoint(view, row);
    QWidget* viewport = view.List()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();  // the list posts its request to the view
}

void ClickHeader(CUsersView& view, int column) {
    QHeaderView* header = view.List()->header();
    // The section's left edge in the viewport plus half its width gives the middle of the section
    // even when the header is scrolled.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

bool ChooseFromMenu(CUsersView& view, int row, unsigned commandId, QStringList* seen) {
    return RightClickAndChooseCommand(view.List()->viewport(), RowPoint(view, row), commandId,
                                      seen);
}

QMessageBox* WaitForBox(CUsersView& view) {
    // The wait's result is dropped; a null return after 10000 ms tells the caller instead.
    // findChild only finds a box that has the view as an ancestor.
    static_cast<void>(
        QTest::qWaitFor([&view] { return view.findChild<QMessageBox*>() != nullptr; }, 10000));
    return view.findChild<QMessageBox*>();
}

void Press(QMessageBox* box, const QString& buttonText) {
    // Text must match exactly, mnemonic ampersands included; the first match is clicked. When none
    // matches, ADD_FAILURE records a non-fatal failure and the test goes on.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == buttonText) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << buttonText.toStdString();
}

}  // namespace kestrin::test
