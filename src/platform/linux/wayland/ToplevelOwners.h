#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

class DesktopEntries;
class XWindowList;

// A process by PID and start time (100-ns units since boot); pid 0 for none.
struct ToplevelOwner {
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;
};

// One window of the compositor's list as the matching sees it.
struct OwnerQuery {
    std::uint32_t handle = 0;  // announcement order
    std::string appId;
    std::string title;
    ToplevelOwner owner;          // pid 0: the window wants one
    std::uint32_t statedPid = 0;  // the PID the compositor gives for it, where it does
};

// A process that could have made a window.
struct OwnerCandidate {
    std::uint32_t pid = 0;
    std::uint32_t ppid = 0;
    std::uint64_t startTime = 0;
};

// The lower-case names a process of this app id may have: the id itself and, for a
// reverse-DNS id (org.example.Viewer), its last part. Empty for an empty id.
std::vector<std::string> AppIdNames(std::string_view appId);

// Whether a process's kernel name (at most 15 bytes, cut by the kernel), image file
// name or first argument's file name is one of the names (compared ignoring case).
bool ProcessNameFits(const std::vector<std::string>& names, std::string_view comm,
                     std::string_view imageName, std::string_view argv0Name);

// Pairs the windows of one app (in announcement order; current owner PID, 0 for none)
// with the processes that could have made them; windows that have an owner keep it.
// Returns each window's PID, 0 where none fits or the choice would be a guess.
std::vector<std::uint32_t> PairWithProcesses(const std::vector<std::uint32_t>& owners,
                                             const std::vector<OwnerCandidate>& candidates);

// Finds the processes of the compositor's windows. Where the compositor names a window's
// PID, that process (while it runs). Else a window tells only its app id and title; its
// process is found by the X display for an X client's window, else by name among the
// processes of the compositor's user. Reads /proc only when asked; used by one thread.
class ToplevelOwners {
public:
    // uid: the compositor's user, whose processes make its windows. xDisplay empty: no
    // X display to ask.
    ToplevelOwners(SysPaths paths, std::string xDisplay, std::uint32_t uid);
    ~ToplevelOwners();
    ToplevelOwners(const ToplevelOwners&) = delete;
    ToplevelOwners& operator=(const ToplevelOwners&) = delete;

    // An owner for each window, in the same order: windows with one keep it and count as
    // taken; the others get one where it can be told, else pid 0.
    std::vector<ToplevelOwner> Match(const std::vector<OwnerQuery>& windows);

private:
    struct Process;
    std::vector<Process> ScanProcesses() const;
    std::vector<OwnerCandidate> CandidatesFor(const std::string& appId,
                                              const std::vector<Process>& processes);
    ToplevelOwner WithStartTime(std::uint32_t pid) const;

    SysPaths m_paths;
    std::string m_xDisplay;
    std::uint32_t m_uid;
    std::unique_ptr<XWindowList> m_x;
    std::unique_ptr<DesktopEntries> m_entries;  // read at the first window no name fits
};

}  // namespace kestrin::platform
