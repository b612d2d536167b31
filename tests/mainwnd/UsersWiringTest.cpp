#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "app/CKestrinApp.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"
#include "users/CUsersView.h"

namespace kestrin {
namespace {

class UsersWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine's own system bus, if any; never one a caller pointed at.
        m_savedBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_settings.selectedTab = CKestrinDlg::kUsersTab;
        m_app.m_settings.fullDetails = 1;
    }
    void TearDown() override {
        if (!m_savedBus.isEmpty())
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_savedBus);
    }

    QByteArray m_savedBus;
    QTemporaryDir m_dir;
    CKestrinApp m_app;
};

TEST_F(UsersWiringTest, SessionChangesReachTheUsersTabThroughTheWindow) {
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(dlg.UsersView()->isVisible());
    ASSERT_NE(dlg.Sessions(), nullptr);

    platform::SessionInfo session;
    session.id = "42";
    session.userName = "zed";
    session.place = "tty6";
    emit dlg.Sessions()->changed(platform::kSessionLogon, session);
    const int row = dlg.UsersView()->FindSessionRow("42");
    ASSERT_GE(row, 0);
    const CoolListModel& model = *dlg.UsersView()->List()->Model();
    EXPECT_TRUE(model.Text(row, CUsersView::kColUser).startsWith("zed ("));
    EXPECT_EQ(model.Text(row, CUsersView::kColSession), "tty6");

    session.locked = true;
    emit dlg.Sessions()->changed(platform::kSessionLock, session);
    EXPECT_EQ(model.Text(dlg.UsersView()->FindSessionRow("42"), CUsersView::kColStatus), "Locked");
    emit dlg.Sessions()->changed(platform::kSessionLogoff, session);
    EXPECT_EQ(dlg.UsersView()->FindSessionRow("42"), -1);
}

TEST_F(UsersWiringTest, WithoutLoginManagerOrRecordsTheTabSaysNoSessionsAreVisible) {
    if (QFileInfo::exists("/run/dbus/system_bus_socket") || QFileInfo::exists("/run/utmp"))
        GTEST_SKIP() << "this machine has a system bus or login records";
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The look for the bus runs in the background; the window answers meanwhile.
    CCoolListCtrl* list = dlg.UsersView()->List();
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->EmptyText().isEmpty(); }, 15000));
    EXPECT_EQ(list->EmptyText(), "No login sessions are visible");
    EXPECT_EQ(list->Model()->Count(), 0);
    EXPECT_FALSE(dlg.Sessions()->CanControl());
}

}  // namespace
}  // namespace kestrin
