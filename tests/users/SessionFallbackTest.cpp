/*
 * Covers the Users tab when logind cannot be used, and how it recovers. ParseUtmp is fed raw utmpx
 * records against a folder standing in for /proc. The fixture then builds a LogindSessions source
 * over a run folder where the test writes utmp itself, on an unconnected bus or on a LoginBus. The
 * tests follow the source from the empty-list note to utmp sessions, to a fake logind that appears
 * and then leaves, and to a system bus that only starts listening later.
 */
#include <gtest/gtest.h>
#include <utmpx.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "LoginBus.h"
#include "UsersDriver.h"
#include "platform/linux/LogindSessions.h"
#include "platform/linux/UtmpSessions.h"
#include "ui/CCoolListCtrl.h"
#include "users/CUsersView.h"

namespace kestrin {
namespace {

using platform::SessionInfo;
using V = CUsersView;

// The empty-list note the view shows when the source sees no session at all.
const QString kNote = QStringLiteral("No login sessions are visible");

// The utmpx fields these tests fill; all other fields stay zero.
struct Entry {
    short type;
    int pid;
    const char* user;
    const char* line;
    const char* host;
    int session;
};

QByteArray UtmpBytes(const std::vector<Entry>& entries) {
    QByteArray bytes;
    for (const Entry& e : entries) {
        struct utmpx record;
        // The record is zeroed first, so strncpy leaves the unused bytes of each field zero. A
        // value that fills its whole field gets no terminator.
        std::memset(&record, 0, sizeof record);
        record.ut_type = e.type;
        record.ut_pid = e.pid;
        std::strncpy(record.ut_user, e.user, sizeof record.ut_user);
        std::strncpy(record.ut_line, e.line, sizeof record.ut_line);
        std::strncpy(record.ut_host, e.host, sizeof record.ut_host);
        record.ut_session = e.session;
        // The records are appended back to back in binary form, as in a utmp file.
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    return bytes;
}

TEST(UtmpTest, OneSessionPerSignedInUserWhoseLoginStillRuns) {
    QTemporaryDir proc;
    // Only pids 100 to 400 have a folder, so the record for pid 999 counts as a login that no
    // longer runs.
    for (const char* pid : {"100", "200", "300", "400"})
        QDir(proc.path()).mkpath(pid);
    // A user name that fills its field to the last byte has no terminating zero.
    const std::string longName(sizeof(utmpx::ut_user), 'x');
    const QByteArray bytes = UtmpBytes({
        {BOOT_TIME, 0, "reboot", "~", "", 0},
        {LOGIN_PROCESS, 100, "LOGIN", "tty1", "", 0},
        {USER_PROCESS, 200, "alice", "tty2", "", 0},
        {USER_PROCESS, 300, "bob", "pts/1", "laptop.example", 5},
        {USER_PROCESS, 400, "carol", "pts/2", ":0", 0},
        {USER_PROCESS, 999, "ghost", "pts/3", "", 0},  // its login crashed
        {USER_PROCESS, 200, longName.c_str(), "pts/4", "", 0},
        {DEAD_PROCESS, 300, "", "pts/9", "", 0},
    });
    const std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // A torn last record is ignored.
    const auto sessions = platform::ParseUtmp(text + "torn", proc.path().toStdString());
    // The boot, LOGIN, dead, pid-999 and overlong-name records produce no session.
    ASSERT_EQ(sessions.size(), 3u);
    const struct {
        const char* id;
        const char* user;
        const char* place;
        bool remote;
        const char* host;
    } expected[] = {
        {"200", "alice", "tty2", false, ""},
        {"5", "bob", "pts/1", true, "laptop.example"},
        {"400", "carol", "pts/2", false, ""},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sessions[i].id, expected[i].id);
        EXPECT_EQ(sessions[i].userName, expected[i].user);
        EXPECT_EQ(sessions[i].place, expected[i].place);
        EXPECT_EQ(sessions[i].remote, expected[i].remote);
        EXPECT_EQ(sessions[i].remoteHost, expected[i].host);
        EXPECT_TRUE(sessions[i].active);
    }
}

// The Users tab over whatever the session source finds, its changes relayed.
class UsersFallbackTest : public ::testing::Test {
protected:
    // Sessions here use the test's own pid, so the real /proc is used. The last test passes true
    // instead of false, with an unconnected bus.
    void Start(const QDBusConnection& bus) {
        platform::SysPaths paths;
        paths.run = m_run.path().toStdString();
        paths.proc = "/proc";
        m_source = std::make_unique<platform::LogindSessions>(bus, false, paths);
        m_view = std::make_unique<CUsersView>();
        m_view->SetSessionSource(m_source.get());
        QObject::connect(m_source.get(), &platform::SessionSource::changed, m_view.get(),
                         &V::OnSessionChange);
        m_view->resize(900, 400);
        m_view->InitView();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void WriteUtmp(const std::vector<Entry>& entries) {
        // Replaced whole, as login programs do.
        const QString path = m_run.filePath(QStringLiteral("utmp"));
        QFile file(path + QStringLiteral(".new"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(UtmpBytes(entries));
        file.close();
        // QFile::rename fails if the target exists, so the old file is removed first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(file.fileName(), path));
    }
    int Count() const { return m_view->List()->Model()->Count(); }
    QString Note() const { return m_view->List()->EmptyText(); }
    bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 15000);
    }

    test::TestState m_state;
    QTemporaryDir m_run;
    std::unique_ptr<platform::LogindSessions> m_source;
    std::unique_ptr<CUsersView> m_view;
};

TEST_F(UsersFallbackTest, WithoutBusOrLoginRecordsTheListSaysSoAndTheButtonWaits) {
    // A connection with an empty name is not connected. With no utmp written, the source has
    // nothing to list.
    Start(QDBusConnection(QString()));
    ASSERT_TRUE(WaitFor([this] { return Note() == kNote; }));
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(m_view->DisconnectButton()->isEnabled());
}

TEST_F(UsersFallbackTest, WithoutLogindTheLoginRecordsAreFollowedAsTheyChange) {
    // The test's own pid is running, so these records count as live logins.
    const int self = static_cast<int>(QCoreApplication::applicationPid());
    WriteUtmp({{USER_PROCESS, self, "alice", "tty2", "", 0}});
    Start(QDBusConnection(QString()));
    ASSERT_TRUE(WaitFor([this] { return Count() == 1; }));
    // No process table is set, so the count reads 0.
    EXPECT_EQ(test::Cell(*m_view, 0, V::kColUser), "alice (0)");
    EXPECT_EQ(test::Cell(*m_view, 0, V::kColSession), "tty2");
    EXPECT_TRUE(Note().isEmpty());
    // utmp cannot lock or end sessions.
    QStringList items;
    EXPECT_FALSE(test::ChooseFromMenu(*m_view, 0, V::kCmdSignOff, &items));
    EXPECT_TRUE(items.contains("Disconnect (off)")) << items.join(", ").toStdString();

    WriteUtmp({{USER_PROCESS, self, "alice", "tty2", "", 0},
               {USER_PROCESS, self, "bob", "pts/1", "laptop.example", 8}});
    ASSERT_TRUE(WaitFor([this] { return Count() == 2; }));
    // The bob row is the newly added one.
    EXPECT_EQ(test::Cell(*m_view, 0, V::kColUser), "bob (0)");  // a logon comes in at the top
    EXPECT_EQ(test::Cell(*m_view, 0, V::kColClient), "laptop.example");

    WriteUtmp({{USER_PROCESS, self, "bob", "pts/1", "laptop.example", 8}});
    ASSERT_TRUE(WaitFor([this] { return Count() == 1; }));
    // The remaining session still has the id taken from its session number, 8.
    EXPECT_EQ(m_view->FindSessionRow("8"), 0);
    WriteUtmp({});
    // An empty utmp brings the note back.
    ASSERT_TRUE(WaitFor([this] { return Note() == kNote; }));
}

TEST_F(UsersFallbackTest, LogindThatAppearsLaterTakesOverAndItsLeavingIsSurvived) {
    test::LoginBus bus;
    ASSERT_TRUE(bus.Error().isEmpty()) << bus.Error().toStdString();
    Start(bus.Connection());
    // The bus is up, but no login service is on it yet, so the source reads nothing.
    ASSERT_TRUE(WaitFor([this] { return Note() == kNote; }));

    ASSERT_TRUE(bus.StartFake()) << bus.Error().toStdString();
    ASSERT_TRUE(WaitFor([this] { return Count() == 2; }));
    EXPECT_TRUE(Note().isEmpty());
    EXPECT_EQ(test::Cell(*m_view, 1, V::kColClient), "laptop.example");
    // Sessions from logind can be locked and ended, unlike those read from utmp.
    EXPECT_TRUE(m_source->CanControl());

    bus.StopFake();
    // When the service leaves, the list empties and control is withdrawn, and the source keeps
    // running.
    ASSERT_TRUE(WaitFor([this] { return Note() == kNote; }));
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(m_source->CanControl());
}

TEST_F(UsersFallbackTest, ASystemBusThatComesLaterIsFoundAndItsLogindRead) {
    // The system bus at its well-known place, where nothing listens yet.
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_TRUE(QDir(m_run.path()).mkpath("dbus"));
    // The bus is built without starting, so nothing listens on the socket yet.
    test::LoginBus bus(false, m_run.filePath("dbus/system_bus_socket"));
    platform::SysPaths paths;
    paths.run = m_run.path().toStdString();
    m_source = std::make_unique<platform::LogindSessions>(QDBusConnection(QString()), true, paths);
    m_view = std::make_unique<CUsersView>();
    m_view->SetSessionSource(m_source.get());
    m_view->resize(900, 400);
    m_view->InitView();
    EXPECT_TRUE(WaitFor([this] { return Note() == kNote; }));

    EXPECT_TRUE(bus.Start()) << bus.Error().toStdString();
    EXPECT_TRUE(bus.StartFake()) << bus.Error().toStdString();
    EXPECT_TRUE(WaitFor([this] { return Count() == 2; }));
    EXPECT_TRUE(m_source->UsingLogind());
    // The source is destroyed here, before the local bus it connected to.
    m_source.reset();
    // The variable is restored only if it had a value; one that was unset stays unset.
    if (!saved.isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
}

}  // namespace
}  // namespace kestrin
