#pragma once

// The Processes view over a real Details view on a window-manager-less X server, and
// the helper programs its tests start.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <memory>

#include "ProcessesViews.h"
#include "XvfbServer.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "platform/DesktopEntries.h"
#include "processes/CProcessesView.h"
#include "processes/ProcessRowCompare.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessRecordEvent.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuResource.h"

namespace kestrin {

// A program of the helper, ended when the test ends (its standard input closes).
class Helper {
public:
    explicit Helper(const QStringList& arguments) {
        m_process.start(PROCESSES_HELPER, arguments);
        m_process.waitForStarted(5000);
        m_firstLine = ReadLine();
    }
    ~Helper() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }
    const QString& FirstLine() const { return m_firstLine; }
    QString Tell(const QByteArray& line) {
        m_process.write(line + "\n");
        return ReadLine();
    }
    void Kill() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QString ReadLine() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    QProcess m_process;
    QString m_firstLine;
};

// A real program on the test's display as an ordinary user would start it (root's are
// the system's own).
class UserProgram {
public:
    UserProgram(const QString& display, const QStringList& command) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("HOME", QDir::tempPath());
        environment.insert("NO_AT_BRIDGE", "1");
        m_process.setProcessEnvironment(environment);
        if (::geteuid() == 0) {
            m_process.start(
                "setpriv",
                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command);
        } else {
            m_process.start(command.front(), command.mid(1));
        }
        m_process.waitForStarted(5000);
    }
    ~UserProgram() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }

private:
    QProcess m_process;
};

// openbox on a test's display while the object lives, when asked for.
class WindowManagerRun {
public:
    WindowManagerRun(const XvfbServer& xvfb, bool run) {
        if (run)
            m_started = xvfb.StartOpenbox(m_process, 20000);
    }
    ~WindowManagerRun() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    bool Started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

// The Processes view on a window-manager-less X server, fed by a real Details view.
class CProcessesViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_xvfb.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb.Display().toLocal8Bit());
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        m_app.m_settings.processColumns[kColType].width = 123;
    }
    void TearDown() override {
        m_view.reset();
        m_details.reset();
        m_app.m_imlSystem = nullptr;
        if (m_xvfb.IsRunning())
            qputenv("DISPLAY", m_savedDisplay);
    }

    void StartViews() {
        ASSERT_TRUE(test::StartProcessesViews(m_details, m_view));
        // The scan's end may still be on its way to the view as a posted event.
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->PassPending(); }, 30000));
    }
    // One refresh tick, handled at once, so no other event moves rows before it.
    void Tick() {
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(m_view.get(), &tick);
    }
    CoolListModel& Model() const { return *m_view->List()->Model(); }
    // The process row of a PID, -1 when there is none.
    int RowOf(std::uint32_t pid) const {
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            if (data && data->record && data->record->pid == pid && data->state != RS_CHILD) {
                return row;
            }
        }
        return -1;
    }
    int RowsOf(std::uint32_t pid) const {
        int rows = 0;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            rows += data && data->record && data->record->pid == pid;
        }
        return rows;
    }
    bool WaitForRow(std::uint32_t pid) {
        return QTest::qWaitFor([&] { return RowOf(pid) >= 0; }, 10000);
    }
    void Toggle(int row) {
        m_view->List()->selectionModel()->select(
            Model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        PostKestrinEvent(m_view.get(), UM_TOGGLE_EXPAND, static_cast<quintptr>(row));
        QCoreApplication::processEvents();
    }
    // Only rows on screen are sampled.
    void ScrollTo(std::uint32_t pid) {
        m_view->List()->scrollTo(Model().index(std::max(0, RowOf(pid)), 0));
    }
    // A click on a column's title, as the user makes it.
    void ClickHeader(int column) {
        QHeaderView* header = m_view->List()->Header();
        ASSERT_GT(header->sectionSize(column), 0) << "column " << column << " is hidden";
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The newest processes first, so the helpers' rows are on screen.
    void SortByPidDescending() {
        ClickHeader(kColPid);
        ClickHeader(kColPid);
    }
    // A click in the middle of a row, scrolled into view first.
    void ClickRow(int row, bool twice = false) {
        CCoolListCtrl& list = *m_view->List();
        list.scrollTo(Model().index(row, 0));
        const QPoint at(150, list.visualRect(Model().index(row, 0)).center().y());
        if (twice) {
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        }
        QCoreApplication::processEvents();
    }
    // The Name cells of a process's window rows.
    QStringList WindowRows(std::uint32_t pid) const {
        QStringList titles;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            if (data && data->record && data->record->pid == pid && data->state == RS_CHILD)
                titles.push_back(Model().Text(row, kColName));
        }
        return titles;
    }
    // Every group header's count equals the process rows of its group.
    void ExpectHeaderCounts(const char* when) {
        SCOPED_TRACE(when);
        int headers = 0;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* header = Model().Data(row);
            if (header->record)
                continue;
            ++headers;
            const QString text = Model().Text(row, kColName);
            const std::uint8_t group = text.startsWith("Apps")         ? PT_APP
                                       : text.startsWith("Background") ? PT_BACKGROUND
                                                                       : PT_WINDOWS;
            int rows = 0;
            for (int other = 0; other < Model().Count(); ++other) {
                const RowData* data = Model().Data(other);
                rows += data->record && data->state != RS_CHILD && data->group == group;
            }
            EXPECT_TRUE(text.endsWith(QString(" (%1)").arg(rows))) << text.toStdString();
        }
        EXPECT_EQ(headers, 3);
    }
    // The figure of a cell like "3.98 MB/s", after ticks a second and a half apart.
    double SteadyFigure(std::uint32_t pid, int column) {
        double value = 0;
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(1500);
            ScrollTo(pid);
            Tick();
            const int row = RowOf(pid);
            if (row < 0)
                return -1;
            value = Model().Text(row, column).section(' ', 0, 0).toDouble();
        }
        return value;
    }

    XvfbServer m_xvfb;
    QByteArray m_savedDisplay;
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<IconCache> m_icons;  // outlives the views that use it
    std::unique_ptr<CDetailsView> m_details;
    std::unique_ptr<CProcessesView> m_view;
};

}  // namespace kestrin
