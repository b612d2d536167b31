#include "procinfo/ProcessAttributes.h"

#include <system_error>
#include <thread>

#include "procinfo/IconCache.h"
#include "procinfo/OutsideText.h"
#include "procinfo/ProcessFormats.h"

namespace kestrin {
namespace {
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The image path and the name it gives. Without access to the image (other users'
// processes) the command line may still name the file, and the kernel's name for
// the process still names it.
void ReadImageAndName(std::uint32_t pid, const platform::SysPaths& paths, std::string& path,
                      QString& name) {
    path = platform::ProcessImagePath(pid, paths);
    if (!path.empty()) {
        name = OutsideText(GetFileNamePart(FromUtf8(path)));
        return;
    }
    path = platform::ProcessArgumentPath(pid, paths);
    name = OutsideText(platform::ProcessCaption(pid, paths));
}

std::shared_ptr<const platform::AppIdentity> ReadAppUnit(std::uint32_t pid,
                                                         const platform::SysPaths& paths) {
    auto identity = platform::ProcessAppIdentity(pid, paths);
    return identity ? std::make_shared<const platform::AppIdentity>(std::move(*identity)) : nullptr;
}

// A process of an application unit whose program the desktop does not know (a helper,
// a script, a program inside a sandbox) is described by the application's entry.
void DescribeByAppUnit(ProcessDetails& details, const platform::DesktopEntries& entries,
                       IconCache& icons) {
    const platform::DesktopEntry* entry = platform::FindAppEntry(entries, *details.appUnit);
    if (!entry)
        return;
    details.description = OutsideText(entry->name);
    details.iconIndex = icons.IconIndexForEntry(*entry);
    // A sandbox's entry starts its launcher (flatpak, snap), and an interpreter is no
    // publisher of the scripts it runs.
    if (details.appUnit->source == platform::AppIdentity::Source::Unit) {
        const std::string program = entries.ProgramPath(*entry);
        if (!platform::DesktopEntries::IsInterpreter(program))
            details.appProgram = FromUtf8(program);
    }
}
}  // namespace

ProcessEntry ReadProcessEntry(std::uint32_t pid, std::optional<std::uint32_t> systemPid,
                              const platform::SysPaths& paths, platform::ProcessHandle handle) {
    ProcessEntry entry;
    entry.pid = pid;
    const bool special = pid == platform::kIdlePid || (systemPid && pid == *systemPid);
    if (handle && handle.Pid() == pid)
        entry.handle = std::move(handle);
    else if (!special)
        entry.handle = platform::ProcessHandle::Open(pid, paths);
    std::string path;
    ReadImageAndName(pid, paths, path, entry.name);
    entry.imagePath = FromUtf8(path);
    if (special) {
        entry.userName = FromUtf8(platform::SystemAccountName());
        entry.systemAccount = true;
    } else {
        // One read of the status gives both (the names are cached by user).
        const auto uid = platform::ProcessUid(pid, paths);
        entry.userName = uid ? FromUtf8(platform::UserNameOfUid(*uid)) : QString();
        entry.systemAccount = uid && platform::IsSystemAccount(*uid, paths);
        entry.appUnit = ReadAppUnit(pid, paths);
    }
    return entry;
}

std::vector<ProcessEntry> ReadProcessEntries(const std::vector<std::uint32_t>& pids,
                                             std::optional<std::uint32_t> systemPid,
                                             const platform::SysPaths& paths) {
    std::vector<ProcessEntry> entries(pids.size());
    const auto read = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            entries[i] = ReadProcessEntry(pids[i], systemPid, paths);
    };
    // A thread costs more than a few hundred reads save.
    constexpr std::size_t kShareFrom = 256;
    if (pids.size() < kShareFrom || std::thread::hardware_concurrency() < 2) {
        read(0, pids.size());
        return entries;
    }
    const std::size_t half = pids.size() / 2;
    std::thread other;
    try {
        other = std::thread(read, half, pids.size());
    } catch (const std::system_error&) {
        read(0, pids.size());  // no thread to be had (a thread limit): read them all here
        return entries;
    }
    read(0, half);
    other.join();
    return entries;
}

ProcessDetails ReadProcessImage(std::uint32_t pid, const platform::SysPaths& paths,
                                IconCache* icons) {
    ProcessDetails details;
    details.stamp = platform::ReadProcessSample(pid, platform::kSampleImage, paths).imageStamp;
    std::string path;
    ReadImageAndName(pid, paths, path, details.name);
    details.imagePath = FromUtf8(path);
    const std::string commandLine = platform::ProcessCommandLine(pid, paths);
    details.commandLine = OutsideText(commandLine);
    const auto uid = platform::ProcessUid(pid, paths);
    details.userName = uid ? FromUtf8(platform::UserNameOfUid(*uid)) : QString();
    details.systemAccount = uid && platform::IsSystemAccount(*uid, paths);
    if (pid != platform::kIdlePid)
        details.appUnit = ReadAppUnit(pid, paths);
    if (icons) {
        details.iconIndex = icons->IconIndexForImage(path, commandLine);
        if (const auto entries = icons->Entries()) {
            if (const auto* entry = entries->FindForImage(path, commandLine))
                details.description = OutsideText(entry->name);
            else if (details.appUnit)
                DescribeByAppUnit(details, *entries, *icons);
        }
    }
    details.is32Bit = platform::ProcessIs32Bit(pid, paths);
    details.depFlags = platform::ProcessDepFlags(pid, paths);
    return details;
}

ProcessDetails ReadProcessDetails(std::uint32_t pid, const platform::SysPaths& paths,
                                  IconCache* icons) {
    ProcessDetails details = ReadProcessImage(pid, paths, icons);
    const platform::ProcessSample sample = platform::ReadProcessSample(
        pid, platform::kSampleIo | platform::kSamplePrivateEstimate, paths);
    details.diskBytes = sample.storageBytes.value_or(0);
    if (sample.privateWorkingSetBytes) {
        details.privateWorkingSetKB = static_cast<double>(*sample.privateWorkingSetBytes >> 10);
    }
    details.sessionId = pid == platform::kIdlePid ? 0 : platform::ProcessSessionId(pid, paths);
    details.priority = platform::ProcessPriorityClass(pid, paths);
    return details;
}

}  // namespace kestrin
