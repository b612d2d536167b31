#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "PrivateBus.h"
#include "ViewDriver.h"
#include "platform/linux/SystemdServices.h"
#include "services/CServiceList.h"
#include "services/CServicesView.h"
#include "services/ServiceListModel.h"

namespace kestrin {
namespace {

using M = ServiceListModel;

constexpr int kRetryMs = 300;

// The Services tab over the machine's system bus, which is the test's own bus
// at a socket that may have nothing listening yet.
class ServicesSystemBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        m_hadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_socket).toUtf8());
    }
    void TearDown() override {
        m_view.reset();
        if (m_hadAddress)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_saved);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    void StartView() {
        platform::SysPaths paths;
        paths.run = m_run.path().toStdString();
        m_view = std::make_unique<CServicesView>(
            std::make_unique<platform::SystemdServices>(paths, kRetryMs));
        m_view->resize(900, 600);
        m_view->InitView();
        m_view->show();
    }
    QString Cell(const char* name, int column) const {
        return test::CellOf(*m_view, QString::fromLatin1(name), column);
    }
    bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 20000);
    }

    test::TestState m_state;
    QTemporaryDir m_run;
    QString m_socket = m_run.filePath(QStringLiteral("system_bus_socket"));
    test::PrivateBus m_bus{false, m_socket};
    std::unique_ptr<CServicesView> m_view;
    QByteArray m_saved;
    bool m_hadAddress = false;
};

TEST_F(ServicesSystemBusTest, ABusThatComesLaterIsFoundAndListed) {
    StartView();
    // No bus yet: the list says why, and the source keeps looking.
    ASSERT_TRUE(WaitFor([&] { return !m_view->List()->EmptyText().isEmpty(); }));
    EXPECT_TRUE(m_view->List()->EmptyText().contains("no system bus"))
        << m_view->List()->EmptyText().toStdString();
    EXPECT_EQ(m_view->Model()->rowCount(), 0);

    ASSERT_TRUE(m_bus.Start()) << m_bus.Error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return m_view->Model()->rowCount() == 7; }));
    EXPECT_EQ(Cell("running", M::kPid), "4242");
    EXPECT_EQ(Cell("installed", M::kDescription), "Installed service");
    EXPECT_TRUE(m_view->List()->EmptyText().isEmpty());

    // Its signals are followed on the connection made in the background.
    ASSERT_EQ(m_bus.Control("SetState", {"stopped.service", "active", 99u}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitFor([&] { return Cell("stopped", M::kPid) == "99"; }));
    EXPECT_EQ(Cell("stopped", M::kStatus), "Running");
}

TEST_F(ServicesSystemBusTest, ABusThatRestartsIsReconnectedAndListedAgain) {
    ASSERT_TRUE(m_bus.Start()) << m_bus.Error().toStdString();
    StartView();
    ASSERT_TRUE(WaitFor([&] { return m_view->Model()->rowCount() == 7; }));
    ASSERT_EQ(m_bus.Control("SetState", {"running.service", "inactive", 0u}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] {
        return Cell("running", M::kStatus) == "Stopped" && Cell("running", M::kPid).isEmpty();
    }));

    // The restarted system's manager runs the service again; no signal says so,
    // only a new listing can.
    m_bus.Stop();
    QTest::qWait(2 * kRetryMs);
    ASSERT_TRUE(m_bus.Start()) << m_bus.Error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Cell("running", M::kPid) == "4242"; }));
    EXPECT_EQ(Cell("running", M::kStatus), "Running");
    EXPECT_EQ(m_view->Model()->rowCount(), 7);

    // And the new connection follows the manager's signals.
    ASSERT_EQ(m_bus.Control("Load", {"later.service", "Loaded later"}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitFor([&] { return Cell("later", M::kDescription) == "Loaded later"; }));
}

}  // namespace
}  // namespace kestrin
