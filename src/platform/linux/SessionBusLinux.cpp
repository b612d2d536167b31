#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/SessionBus.h"

namespace kestrin::platform {
namespace {

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// An address no transport accepts: connecting fails at once, and nothing is launched.
constexpr char kNoBus[] = "disabled:";

std::atomic<bool> g_addressDisabled{false};

// The user's bus socket, which the D-Bus library uses when no address is given.
bool UserBusSocketExists() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return false;
    const std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

}  // namespace

void PreventSessionBusAutolaunch() {
    const char* address = std::getenv(kAddressVariable);
    if ((address != nullptr && *address != '\0') || UserBusSocketExists())
        return;
    ::setenv(kAddressVariable, kNoBus, 1);
    g_addressDisabled = true;
}

bool SessionBusKnown() {
    const char* address = std::getenv(kAddressVariable);
    if (address != nullptr && *address != '\0')
        return std::string_view(address) != kNoBus;
    return UserBusSocketExists();
}

QProcessEnvironment LaunchEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (g_addressDisabled && environment.value(QLatin1String(kAddressVariable)) == kNoBus)
        environment.remove(QLatin1String(kAddressVariable));
    return environment;
}

}  // namespace kestrin::platform
