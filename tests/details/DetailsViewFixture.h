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

class CDetailsViewTest : public ::testing::Test {
protected:
    CDetailsViewTest() {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        m_app.m_settings.detailsColumns[kCommandLineColumn].width = 300;
        m_view.resize(900, 600);
        m_view.InitView();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_view.IsScanDone(); }, 10000));
    }
    ~CDetailsViewTest() override {
        for (QProcess* child : m_children) {
            child->kill();
            child->waitForFinished(2000);
            delete child;
        }
    }

    QProcess* Spawn(const QString& program, const QStringList& args) {
        auto* child = new QProcess;
        child->start(program, args);
        EXPECT_TRUE(child->waitForStarted(3000));
        m_children.push_back(child);
        return child;
    }
    ProcessTable& Table() { return *m_view.Table(); }
    int RowOf(qint64 pid) { return Table().FindRowByPid(static_cast<std::uint32_t>(pid)); }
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

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    CDetailsView m_view;
    std::vector<QProcess*> m_children;
};

}  // namespace kestrin
