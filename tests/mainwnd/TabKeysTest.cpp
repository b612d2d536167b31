#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app/CKestrinApp.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "settings/SettingsFile.h"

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

}  // namespace
}  // namespace kestrin
