#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "FixtureTree.h"
#include "platform/SessionBus.h"

namespace kestrin::platform {
namespace {

// Sets or clears an environment variable for the length of a test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_had ? ::setenv(m_name, m_old.c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

bool Listen(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The socket file stays after the descriptor is closed.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

TEST(SessionBusTest, OnlyAnUnknownBusIsDisabledAndChildrenNeverSeeThat) {
    test::FixtureTree runtime;
    runtime.MakeDir("run/user");
    const std::string userDir = runtime.Paths().run + "/user";
    ASSERT_TRUE(Listen(userDir + "/bus"));

    {  // An address from the session stays as it is.
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        ScopedVariable dir("XDG_RUNTIME_DIR", nullptr);
        PreventSessionBusAutolaunch();
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus");
        EXPECT_TRUE(SessionBusKnown());
    }
    {  // The user's bus socket is where the D-Bus library looks without an address.
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedVariable dir("XDG_RUNTIME_DIR", userDir.c_str());
        PreventSessionBusAutolaunch();
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        EXPECT_TRUE(SessionBusKnown());
    }
    {  // Nothing known: no bus, and none to be launched.
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "");
        ScopedVariable dir("XDG_RUNTIME_DIR", runtime.Paths().run.c_str());
        PreventSessionBusAutolaunch();
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
        EXPECT_FALSE(SessionBusKnown());
        EXPECT_FALSE(LaunchEnvironment().contains("DBUS_SESSION_BUS_ADDRESS"));
        EXPECT_EQ(LaunchEnvironment().value("XDG_RUNTIME_DIR"),
                  QString::fromStdString(runtime.Paths().run));
    }
}

}  // namespace
}  // namespace kestrin::platform
