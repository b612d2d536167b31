#include "platform/AppIdentity.h"

#include "platform/ProcessQueries.h"
#include "platform/linux/AppUnits.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {
namespace {

// Enough for every hierarchy of a hybrid layout with paths at their limit.
constexpr std::size_t kMaxCgroupFile = 256 * 1024;
constexpr std::size_t kMaxFlatpakInfo = 64 * 1024;

bool ReadCgroups(std::uint32_t pid, const SysPaths& paths, std::string& text) {
    return pid != kIdlePid && proc::ReadPidFile(paths.proc, pid, "cgroup", text, kMaxCgroupFile);
}

}  // namespace

std::optional<AppIdentity> ProcessAppIdentity(std::uint32_t pid, const SysPaths& paths) {
    thread_local std::string text;
    if (!ReadCgroups(pid, paths, text))
        return std::nullopt;
    auto identity = appunits::AppIdentityOfCgroups(text);
    if (identity && identity->source == AppIdentity::Source::Flatpak) {
        // The sandbox names its app exactly, where we may look into it (our own user's
        // processes); the unit name stands otherwise. The file is the sandbox's: read
        // it as one that may be anything.
        const auto info = text::ReadPlainFile(proc::PidPath(paths.proc, pid, "root/.flatpak-info"),
                                              kMaxFlatpakInfo);
        if (const auto id = info ? appunits::FlatpakInfoAppId(*info) : std::nullopt)
            identity->appId = *id;
    }
    return identity;
}

std::string ProcessAppUnit(std::uint32_t pid, const SysPaths& paths) {
    thread_local std::string text;
    if (!ReadCgroups(pid, paths, text))
        return {};
    const auto path = appunits::SystemdCgroupPath(text);
    const auto identity = path ? appunits::AppIdentityOfPath(*path) : std::nullopt;
    return identity ? identity->unit : std::string();
}

}  // namespace kestrin::platform
