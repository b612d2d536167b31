#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "settings/SettingsFile.h"

namespace kestrin::test {

// The Details tab as the user running the test sees it: the program's state
// with settings of its own in a scratch folder, and the view on screen.
class OwnDetailsView {
public:
    OwnDetailsView() {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        m_view = std::make_unique<CDetailsView>();
        m_view->resize(900, 600);
        m_view->InitView();
        m_view->show();
    }

    CDetailsView& View() { return *m_view; }
    // True once the first scan has filled every row.
    bool WaitForScan() {
        return QTest::qWaitFor([this] { return m_view->IsScanDone(); }, 10000);
    }

private:
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CDetailsView> m_view;  // goes before the state it reads
};

}  // namespace kestrin::test
