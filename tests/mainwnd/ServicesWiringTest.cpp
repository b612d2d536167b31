#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "procinfo/ProcessTable.h"
#include "services/CServicesView.h"
#include "services/ServiceListModel.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

// The main window in its full view, opened on a tab.
class ServicesWiringTest : public ::testing::Test {
protected:
    void Open(int tab) {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_settings.selectedTab = static_cast<std::uint8_t>(tab);
        m_app.m_settings.fullDetails = 1;
        m_dlg = std::make_unique<CKestrinDlg>();
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CKestrinDlg> m_dlg;
};

TEST_F(ServicesWiringTest, GoToDetailsShowsTheProcessSelectedInTheDetailsTab) {
    ASSERT_NO_FATAL_FAILURE(Open(CKestrinDlg::kServicesTab));
    CKestrinDlg& dlg = *m_dlg;
    ASSERT_TRUE(dlg.ServicesView()->isVisible());

    const auto pid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    const int row = dlg.DetailsView()->Table()->FindRowByPid(pid);
    ASSERT_GE(row, 0);
    emit dlg.ServicesView()->processRequested(pid);
    EXPECT_EQ(dlg.TabCtrl()->GetCurSel(), CKestrinDlg::kDetailsTab);
    EXPECT_TRUE(dlg.DetailsView()->isVisible());
    EXPECT_FALSE(dlg.ServicesView()->isVisible());
    EXPECT_EQ(dlg.DetailsView()->List()->SelectedRow(),
              dlg.DetailsView()->Table()->FindRowByPid(pid));

    // A process that is gone still switches the tab and selects nothing new.
    dlg.TabCtrl()->SelectAsUser(CKestrinDlg::kServicesTab);
    emit dlg.ServicesView()->processRequested(0x7ffffff0u);
    EXPECT_EQ(dlg.TabCtrl()->GetCurSel(), CKestrinDlg::kDetailsTab);
}

// "Go to Service(s)" on a process that hosts none says so and stays on the Details tab.
TEST_F(ServicesWiringTest, GoToServicesOnAProcessThatHostsNoneSaysSoAndStays) {
    ASSERT_NO_FATAL_FAILURE(Open(CKestrinDlg::kDetailsTab));
    CKestrinDlg& dlg = *m_dlg;
    // Whatever the machine's services are, this test program is none of them.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dlg.ServicesView()->Model()->rowCount() > 0; }, 15000));
    const auto pid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    ASSERT_GE(dlg.DetailsView()->Table()->FindRowByPid(pid), 0);

    emit dlg.DetailsView()->servicesRequested(pid);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (box = dlg.findChild<QMessageBox*>("failureBox")) != nullptr; }, 5000));
    EXPECT_TRUE(box->text().endsWith(QStringLiteral("(PID %1) hosts no services.").arg(pid)))
        << box->text().toStdString();
    EXPECT_EQ(dlg.TabCtrl()->GetCurSel(), CKestrinDlg::kDetailsTab);
    box->close();
}

}  // namespace
}  // namespace kestrin
