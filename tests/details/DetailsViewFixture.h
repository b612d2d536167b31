#pragma once

// The Details view on the real machine, as the main window runs it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "LiveDetailsViewTest.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"

namespace kestrin {

constexpr int kPidColumn = 2;
constexpr int kStatusColumn = 3;
constexpr int kImagePathColumn = 28;
constexpr int kCommandLineColumn = 29;
constexpr int kDescriptionColumn = 31;

class CDetailsViewTest : public test::LiveDetailsViewTest {
protected:
    CDetailsViewTest()
        : LiveDetailsViewTest(false, [](SettingsRecord& settings) {
              settings.detailsColumns[kCommandLineColumn].width = 300;
          }) {}

    bool Listed(QProcess* child) { return RowOf(child->processId()) >= 0; }

    // Clicks a row as the user does; the row is scrolled into view first.
    void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
        CVelListCtrl* list = m_view.List();
        const QModelIndex index = Table().index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), button, {}, list->visualRect(index).center());
    }
    // Opens the row menu with the keyboard's menu key (which selects nothing) and
    // clicks the item of that text.
    void ChooseFromRowMenu(const QString& text) {
        bool clicked = false;
        std::function<void()> click = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                QTimer::singleShot(20, click);
                return;
            }
            for (QAction* action : menu->actions()) {
                if (action->text() == text) {
                    // A disabled item takes no click and leaves the menu open: the
                    // choice is made, to no effect.
                    if (!action->isEnabled()) {
                        clicked = true;
                        menu->close();
                        return;
                    }
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                    clicked = true;
                    return;
                }
            }
            menu->close();
        };
        QTimer::singleShot(20, click);
        QWidget* viewport = m_view.List()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &event);
        EXPECT_TRUE(clicked) << text.toStdString();
    }
};

}  // namespace kestrin
