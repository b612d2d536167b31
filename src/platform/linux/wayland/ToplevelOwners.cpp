#include "platform/linux/wayland/ToplevelOwners.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_set>
#include <utility>

#include "platform/DesktopEntries.h"
#include "platform/ProcessQueries.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/x11/XWindowList.h"

namespace kestrin::platform {
namespace {

// The kernel keeps 15 bytes of a process's name.
constexpr std::size_t kCommLength = 15;

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FirstArgument(std::string_view commandLine) {
    // ProcessCommandLine quotes an argument holding a blank; a program path rarely does.
    if (!commandLine.empty() && commandLine.front() == '"') {
        const std::size_t end = commandLine.find('"', 1);
        return commandLine.substr(1, end == std::string_view::npos ? end : end - 1);
    }
    return commandLine.substr(0, commandLine.find(' '));
}

}  // namespace

std::vector<std::string> AppIdNames(std::string_view appId) {
    std::vector<std::string> names;
    if (appId.empty())
        return names;
    names.push_back(Lower(appId));
    const std::size_t dot = appId.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < appId.size())
        names.push_back(Lower(appId.substr(dot + 1)));
    return names;
}

bool ProcessNameFits(const std::vector<std::string>& names, std::string_view comm,
                     std::string_view imageName, std::string_view argv0Name) {
    const std::string lowerComm = Lower(comm);
    const std::string lowerImage = Lower(imageName);
    const std::string lowerArgv0 = Lower(argv0Name);
    for (const std::string& name : names) {
        // The kernel's name is cut short; a cut name fits a longer one it starts.
        const bool commFits =
            lowerComm == name || (lowerComm.size() == kCommLength && name.size() > kCommLength &&
                                  name.compare(0, kCommLength, lowerComm) == 0);
        if (commFits || (!lowerImage.empty() && lowerImage == name) ||
            (!lowerArgv0.empty() && lowerArgv0 == name))
            return true;
    }
    return false;
}

std::vector<std::uint32_t> PairWithProcesses(const std::vector<std::uint32_t>& owners,
                                             const std::vector<OwnerCandidate>& candidates) {
    // A candidate started by another candidate is that program's helper (a browser's
    // content processes, a zygote's children), not the maker of a window of its own.
    std::unordered_set<std::uint32_t> candidatePids;
    for (const OwnerCandidate& candidate : candidates)
        candidatePids.insert(candidate.pid);
    std::vector<OwnerCandidate> roots;
    for (const OwnerCandidate& candidate : candidates) {
        if (!candidatePids.contains(candidate.ppid))
            roots.push_back(candidate);
    }
    // Newest first. A window comes after the process that shows it, so of the processes
    // without a window the newest is the likeliest to have opened a new one; wlroots
    // also lists the windows there before we connected newest first, so the same rule
    // pairs those. Several instances of one program are otherwise indistinguishable.
    std::sort(roots.begin(), roots.end(), [](const OwnerCandidate& a, const OwnerCandidate& b) {
        return a.startTime != b.startTime ? a.startTime > b.startTime : a.pid > b.pid;
    });
    std::unordered_set<std::uint32_t> taken(owners.begin(), owners.end());
    std::vector<std::uint32_t> paired = owners;
    for (std::uint32_t& owner : paired) {
        if (owner != 0)
            continue;
        const auto free = std::find_if(roots.begin(), roots.end(), [&taken](const auto& root) {
            return !taken.contains(root.pid);
        });
        if (free != roots.end()) {
            owner = free->pid;
            taken.insert(owner);
        } else if (roots.size() == 1) {
            owner = roots.front().pid;  // one program with several windows
        }
        // Else every candidate shows a window already: which one opened this is a guess.
    }
    return paired;
}

struct ToplevelOwners::Process {
    OwnerCandidate facts;
    std::string comm;
    std::string imagePath;
    std::string commandLine;
};

ToplevelOwners::ToplevelOwners(SysPaths paths, std::string xDisplay, std::uint32_t uid)
    : m_paths(std::move(paths)), m_xDisplay(std::move(xDisplay)), m_uid(uid) {
    if (!m_xDisplay.empty())
        m_x = std::make_unique<XWindowList>(m_xDisplay);
}

ToplevelOwners::~ToplevelOwners() = default;

ToplevelOwner ToplevelOwners::WithStartTime(std::uint32_t pid) const {
    std::string buffer;
    const auto stat = proc::ReadPidStat(m_paths.proc, pid, buffer);
    if (!stat || stat->IsDead())
        return {};
    return {pid, proc::TicksTo100ns(stat->startTicks)};
}

std::vector<ToplevelOwners::Process> ToplevelOwners::ScanProcesses() const {
    std::vector<Process> processes;
    std::vector<std::uint32_t> pids;
    if (!proc::ListPids(m_paths.proc, pids))
        return processes;
    std::string buffer;
    for (const std::uint32_t pid : pids) {
        const auto uid = ProcessUid(pid, m_paths);
        if (!uid || *uid != m_uid)
            continue;
        const auto stat = proc::ReadPidStat(m_paths.proc, pid, buffer);
        if (!stat || stat->IsKernelThread() || stat->IsDead())
            continue;
        Process process;
        process.facts = {pid, stat->ppid, proc::TicksTo100ns(stat->startTicks)};
        process.comm = std::string(stat->comm);
        process.imagePath = ProcessImagePath(pid, m_paths);
        process.commandLine = ProcessCommandLine(pid, m_paths);
        processes.push_back(std::move(process));
    }
    return processes;
}

std::vector<OwnerCandidate> ToplevelOwners::CandidatesFor(const std::string& appId,
                                                          const std::vector<Process>& processes) {
    std::vector<OwnerCandidate> candidates;
    const std::vector<std::string> names = AppIdNames(appId);
    for (const Process& process : processes) {
        if (ProcessNameFits(names, process.comm, FileName(process.imagePath),
                            FileName(FirstArgument(process.commandLine))))
            candidates.push_back(process.facts);
    }
    if (!candidates.empty() || appId.empty())
        return candidates;
    // The app id may name the program's launcher instead (org.gnome.TextEditor for
    // gnome-text-editor): its file name or its StartupWMClass.
    if (!m_entries)
        m_entries = std::make_unique<DesktopEntries>(SessionDesktopEntrySources(m_paths));
    const std::string fileName = Lower(appId + ".desktop");
    for (const Process& process : processes) {
        if (process.imagePath.empty())
            continue;
        const DesktopEntry* entry = m_entries->FindForImage(process.imagePath, process.commandLine);
        if (entry && (Lower(FileName(entry->id)) == fileName ||
                      SameIgnoringCase(entry->startupWmClass, appId)))
            candidates.push_back(process.facts);
    }
    return candidates;
}

std::vector<ToplevelOwner> ToplevelOwners::Match(const std::vector<OwnerQuery>& windows) {
    std::vector<ToplevelOwner> owners;
    owners.reserve(windows.size());
    bool wanted = false;
    for (const OwnerQuery& window : windows) {
        owners.push_back(window.owner);
        // The compositor's word is final: no look-up second-guesses it.
        if (window.owner.pid == 0 && window.statedPid != 0)
            owners.back() = WithStartTime(window.statedPid);
        else
            wanted = wanted || window.owner.pid == 0;
    }
    if (!wanted)
        return owners;

    const std::vector<Process> processes = ScanProcesses();
    // An X client's window: the X server knows its PID. A window of the same title and
    // class there is taken for the same window when all such windows agree on the PID.
    // Asked only while the compositor's X server runs: a connection would start one
    // that starts on demand.
    const bool xRunning = std::any_of(processes.begin(), processes.end(),
                                      [](const Process& p) { return p.comm == "Xwayland"; });
    if (m_x && xRunning) {
        const std::vector<TopLevelWindow> xWindows = m_x->Snapshot();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (owners[i].pid != 0 || windows[i].statedPid != 0 || windows[i].title.empty())
                continue;
            std::uint32_t pid = 0;
            bool agree = true;
            for (const TopLevelWindow& x : xWindows) {
                if (x.title != windows[i].title || !SameIgnoringCase(x.appId, windows[i].appId))
                    continue;
                agree = agree && x.pid != 0 && (pid == 0 || pid == x.pid);
                pid = x.pid;
            }
            if (agree && pid != 0)
                owners[i] = WithStartTime(pid);
        }
    }

    // By name, one app id at a time: its windows in announcement order.
    std::map<std::string, std::vector<std::size_t>> byAppId;
    bool named = false;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // A window whose stated process is gone takes no one else's.
        if (windows[i].statedPid == 0 || owners[i].pid != 0)
            byAppId[windows[i].appId].push_back(i);
        named =
            named || (owners[i].pid == 0 && windows[i].statedPid == 0 && !windows[i].appId.empty());
    }
    if (!named)
        return owners;
    for (auto& [appId, indices] : byAppId) {
        if (appId.empty() || std::none_of(indices.begin(), indices.end(),
                                          [&owners](std::size_t i) { return owners[i].pid == 0; }))
            continue;
        std::sort(indices.begin(), indices.end(), [&windows](std::size_t a, std::size_t b) {
            return windows[a].handle < windows[b].handle;
        });
        const std::vector<OwnerCandidate> candidates = CandidatesFor(appId, processes);
        std::vector<std::uint32_t> current;
        for (const std::size_t i : indices)
            current.push_back(owners[i].pid);
        const std::vector<std::uint32_t> paired = PairWithProcesses(current, candidates);
        for (std::size_t k = 0; k < indices.size(); ++k) {
            ToplevelOwner& owner = owners[indices[k]];
            if (owner.pid != 0 || windows[indices[k]].statedPid != 0 || paired[k] == 0)
                continue;
            const auto found =
                std::find_if(candidates.begin(), candidates.end(),
                             [pid = paired[k]](const OwnerCandidate& c) { return c.pid == pid; });
            owner = {found->pid, found->startTime};
        }
    }
    return owners;
}

}  // namespace kestrin::platform
