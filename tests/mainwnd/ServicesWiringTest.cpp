#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "procinfo/ProcessTable.h"
#include "services/CServicesView.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

TEST(ServicesWiringTest, GoToDetailsShowsTheProcessSelectedInTheDetailsTab) {
    QTemporaryDir dir;
    CKestrinApp app;
    app.m_strSettingsPath = dir.filePath(kSettingsFileName);
    LoadSettingsRecord(app.m_strSettingsPath, app.m_settings);
    app.m_settings.selectedTab = CKestrinDlg::kServicesTab;
    app.m_settings.fullDetails = 1;
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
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

}  // namespace
}  // namespace kestrin
