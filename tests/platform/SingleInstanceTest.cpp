#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>

#include "platform/SingleInstance.h"

namespace kestrin::platform {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());  // made for the user alone
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("DISPLAY", ":41");
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "platform_tests";
            static char* argv[] = {name, nullptr};
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        }
    }

    // Asks from another thread, as a second process would, while this thread
    // runs the first instance's event loop; returns the token that arrived.
    static std::optional<QByteArray> Ask(SingleInstance& first, SingleInstance& later,
                                         const QByteArray& token, bool* confirmed) {
        std::optional<QByteArray> received;
        QObject::connect(&first, &SingleInstance::activationRequested, &first,
                         [&received](const QByteArray& t) { received = t; });
        auto asked = std::async(std::launch::async, [&] { return later.ActivateFirst(token); });
        QElapsedTimer clock;
        clock.start();
        while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        *confirmed = asked.get();
        QCoreApplication::processEvents();
        return received;
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<QCoreApplication> m_app;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsTokenToTheFirst) {
    SingleInstance first("xcb");
    ASSERT_TRUE(first.Claim());
    SingleInstance later("xcb");
    EXPECT_FALSE(later.Claim());

    bool confirmed = false;
    const auto received = Ask(first, later, "kestrin-42_TIME1234", &confirmed);
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, "kestrin-42_TIME1234");

    // A token that could break the line is not passed on; the window still comes.
    const auto again = Ask(first, later, "two\nlines", &confirmed);
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->isEmpty());
}

TEST_F(SingleInstanceTest, OneInstancePerDisplayNotPerScreen) {
    SingleInstance first("xcb");
    ASSERT_TRUE(first.Claim());
    qputenv("DISPLAY", ":41.1");
    SingleInstance otherScreen("xcb");
    EXPECT_FALSE(otherScreen.Claim());
    qputenv("DISPLAY", ":42");
    SingleInstance otherDisplay("xcb");
    EXPECT_TRUE(otherDisplay.Claim());
}

TEST_F(SingleInstanceTest, WithoutASharedDisplayEveryStartRunsAlone) {
    SingleInstance first("offscreen");
    SingleInstance later("offscreen");
    EXPECT_TRUE(first.Claim());
    EXPECT_TRUE(later.Claim());
    EXPECT_FALSE(later.ActivateFirst({}));
}

TEST_F(SingleInstanceTest, ClosingOrCrashingFreesThePlace) {
    {
        SingleInstance first("xcb");
        ASSERT_TRUE(first.Claim());
        EXPECT_FALSE(QDir(m_runtime.path()).isEmpty());
    }
    // A clean end leaves nothing behind.
    EXPECT_TRUE(QDir(m_runtime.path()).isEmpty());
    // A first instance that dies without cleaning up leaves its socket file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance crashing("xcb");
        ::_exit(crashing.Claim() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SingleInstance next("xcb");
    ASSERT_TRUE(next.Claim());
    SingleInstance later("xcb");
    EXPECT_FALSE(later.Claim());
    bool confirmed = false;
    EXPECT_TRUE(Ask(next, later, "t", &confirmed).has_value());
    EXPECT_TRUE(confirmed);
}

// A client that sends half a line and waits, or one that hangs up at once, does
// not hold up the next start.
TEST_F(SingleInstanceTest, IdleOrVanishingClientsDoNotHoldUpTheNextStart) {
    SingleInstance first("xcb");
    ASSERT_TRUE(first.Claim());
    const QByteArray socketPath =
        QFile::encodeName(m_runtime.path() + QStringLiteral("/kestrin-xcb-_41.socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(),
                static_cast<std::size_t>(socketPath.size()));
    const auto connected = [&address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        return fd;
    };
    const int idle = connected();
    ASSERT_EQ(::send(idle, "half a li", 9, MSG_NOSIGNAL), 9);
    ::close(connected());
    QCoreApplication::processEvents();

    SingleInstance later("xcb");
    ASSERT_FALSE(later.Claim());
    bool confirmed = false;
    const auto received = Ask(first, later, "next", &confirmed);
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, "next");
    ::close(idle);
}

TEST_F(SingleInstanceTest, AFirstThatNeverAnswersLetsTheLaterStartRun) {
    SingleInstance first("xcb");
    ASSERT_TRUE(first.Claim());
    SingleInstance later("xcb");
    ASSERT_FALSE(later.Claim());
    // No event loop runs here, so the first cannot answer.
    EXPECT_FALSE(later.ActivateFirst("t"));
}

}  // namespace
}  // namespace kestrin::platform
