#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/CKestrinApp.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "settings/SettingsFile.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

// The tab keys of a tabbed window move through the five tabs, wrapping at both ends.
TEST(TabKeysTest, CtrlTabAndCtrlPageKeysChangeTabs) {
    QTemporaryDir dir;
    CKestrinApp app;
    app.m_strSettingsPath = dir.filePath(kSettingsFileName);
    LoadSettingsRecord(app.m_strSettingsPath, app.m_settings);
    app.m_settings.fullDetails = 1;
    app.m_settings.selectedTab = 0;
    CKestrinDlg dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    const struct {
        QKeyCombination key;
        int tab;
    } steps[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 2},
        {Qt::CTRL | Qt::Key_PageUp, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 0},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 4},
        {Qt::CTRL | Qt::Key_Tab, 0},
    };
    for (const auto& step : steps) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dlg;
        QTest::keyClick(focus, step.key.key(), step.key.keyboardModifiers());
        EXPECT_EQ(dlg.TabCtrl()->GetCurSel(), step.tab) << step.key.toCombined();
        EXPECT_EQ(app.m_settings.selectedTab, step.tab);
    }
}

// Ctrl+C copies the shown Performance page, as its "Copy" items say; on another tab it
// does nothing, and a text field of a dialog in front keeps the key for itself.
TEST(TabKeysTest, CtrlCCopiesThePerformancePageOnlyWhileItIsShown) {
    QTemporaryDir dir;
    CKestrinApp app;
    app.m_strSettingsPath = dir.filePath(kSettingsFileName);
    LoadSettingsRecord(app.m_strSettingsPath, app.m_settings);
    app.m_settings.fullDetails = 1;
    app.m_settings.selectedTab = 1;
    CKestrinDlg dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QClipboard* clipboard = QApplication::clipboard();
    const auto press = [&dlg](QKeyCombination key) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dlg;
        QTest::keyClick(focus, key.key(), key.keyboardModifiers());
    };

    clipboard->clear();
    press(Qt::CTRL | Qt::Key_C);
    EXPECT_TRUE(clipboard->text().startsWith("CPU\n")) << clipboard->text().toStdString();

    press(Qt::CTRL | Qt::Key_PageUp);
    ASSERT_EQ(dlg.TabCtrl()->GetCurSel(), 0);
    clipboard->clear();
    press(Qt::CTRL | Qt::Key_C);
    EXPECT_EQ(clipboard->text(), "") << "the Processes tab has nothing to copy";

    press(Qt::CTRL | Qt::Key_PageDown);
    ASSERT_EQ(dlg.TabCtrl()->GetCurSel(), 1);
    clipboard->clear();
    QString copied;
    QTimer::singleShot(0, [&copied, clipboard] {
        QLineEdit* edit = nullptr;
        (void)QTest::qWaitFor([&edit] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            edit = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
            return edit && edit->hasFocus();
        });
        if (!edit)
            return;
        QTest::keyClicks(edit, "xterm -hold");
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        copied = clipboard->text();
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QAction* run = FindMenuAction(dlg.menuBar(), cmd::kRunNewTask);
    ASSERT_NE(run, nullptr);
    run->trigger();
    EXPECT_EQ(copied, "xterm -hold");
}

}  // namespace
}  // namespace kestrin
