#pragma once

// A Details view over the machine's own processes, read as the main window reads them,
// and the programs a test starts, ended with the test.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"

namespace kestrin::test {

class LiveDetailsViewTest : public ::testing::Test {
protected:
    // `adjust` changes the settings before the view reads them; `shown` puts it on screen.
    explicit LiveDetailsViewTest(bool shown,
                                 const std::function<void(SettingsRecord&)>& adjust = {}) {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        if (adjust)
            adjust(m_app.m_settings);
        m_view.resize(900, 600);
        m_view.InitView();
        if (shown)
            m_view.show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_view.IsScanDone(); }, 10000));
    }
    ~LiveDetailsViewTest() override {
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
    bool WaitForRow(qint64 pid) {
        return QTest::qWaitFor([&] { return RowOf(pid) >= 0; }, 10000);
    }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    CDetailsView m_view;
    std::vector<QProcess*> m_children;
};

}  // namespace kestrin::test
