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

TEST_F(UsersWiringTest, WithoutLoginManagerOrRecordsTheTabListsTheAccountsThatRunProcesses) {
    if (QFileInfo::exists("/run/dbus/system_bus_socket") || QFileInfo::exists("/run/utmp"))
        GTEST_SKIP() << "this machine has a system bus or login records";
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The look for the bus runs in the background; the window answers meanwhile.
    CCoolListCtrl* list = dlg.UsersView()->List();
    const CoolListModel& model = *list->Model();
    const auto rootRow = [&model] {
        for (int row = 0; row < model.Count(); ++row) {
            if (model.Text(row, CUsersView::kColUser).startsWith("root ("))
                return row;
        }
        return -1;
    };
    // This test runs as root, so root has processes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rootRow() >= 0; }, 15000));
    EXPECT_EQ(model.Text(rootRow(), CUsersView::kColStatus), "No session information");
    EXPECT_TRUE(list->EmptyText().isEmpty());
    EXPECT_FALSE(dlg.Sessions()->CanControl());
}

}  // namespace
}  // namespace kestrin
