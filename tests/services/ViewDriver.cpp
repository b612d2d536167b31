/*
 * Test helpers that find rows through the model and drive the view with real mouse events. Lookups
 * go through the model's FindRow and Cell. Clicks land in the list's viewport at the centre of the
 * row's name cell once that row is scrolled into view; menu choices are handed to
 * RightClickAndChooseCommand.
 */
#include "ViewDriver.h"

#include "MenuPath.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "services/CServiceList.h"
#include "services/ServiceListModel.h"
#include "ui/MenuBuilder.h"

namespace kestrin::test {

int RowOf(const CServicesView& view, const QString& name) {
    return view.Model()->FindRow(name);
}

QString CellOf(const CServicesView& view, const QString& name, int column) {
    const int row = RowOf(view, name);
    // The "<no row>" sentinel keeps a wait on a cell's text false while the service is not listed.
    return row < 0 ? QStringLiteral("<no row>") : view.Model()->Cell(row, column);
}

QStringList NamesInOrder(const CServicesView& view) {
    QStringList names;
    for (int row = 0; row < view.Model()->rowCount(); ++row)
        names << view.Model()->Cell(row, ServiceListModel::kName);
    return names;
}

// Scrolling first makes visualRect describe a row on screen, so a click at its centre hits that
// row and not whatever is visible.
static QPoint RowPoint(CServicesView& view, const QString& name) {
    CServiceList* list = view.List();
    const QModelIndex index = view.Model()->index(RowOf(view, name), ServiceListModel::kName);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

void ClickRow(CServicesView& view, const QString& name, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(view.List()->viewport(), Qt::LeftButton, modifiers, RowPoint(view, name));
}

void ClickHeader(CServicesView& view, int column) {
    QHeaderView* header = view.List()->header();
    // sectionViewportPosition already allows for horizontal scrolling, so this point is the
    // section's middle in viewport coordinates.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

bool ChooseFromMenu(CServicesView& view, const QString& name, unsigned commandId) {
    // The result is whether the item was present and enabled, as RightClickAndChooseCommand
    // reports it.
    return RightClickAndChooseCommand(view.List()->viewport(), RowPoint(view, name), commandId);
}

}  // namespace kestrin::test
