#include <unistd.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ProcessNetwork.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/SockDiag.h"
#include "platform/linux/SocketInodes.h"

namespace kestrin::platform {

namespace {

// Refreshes between two readings of every socket even when no process's sockets
// changed: a socket that was not connected when first seen shows in no table until
// then.
constexpr std::uint64_t kDumpTicks = 30;
// Asking for a socket by identity costs about 3 us; a reading of every socket costs
// about 1.3 ms for the walk of the empty table plus 1.7 us a socket
// (bench/process_network_bench, this 2-core VM). Below this many sockets asked for in a
// refresh, plus half the sockets of the machine, the look-ups are the cheaper way.
constexpr std::size_t kLookupBase = 400;

// What one process's sockets had moved at its previous reading.
struct Tracked {
    sockdiag::BytesByInode bySocket;
    std::vector<std::uint64_t> inodes;  // the sockets it held then, sorted
    std::uint64_t total = 0;
};

}  // namespace

struct ProcessNetworkMeter::State {
    SysPaths paths;
    sockdiag::TcpSocketDump dump;
    sockdiag::BytesByInode sockets;        // of the last reading of every socket
    sockdiag::IdentityByInode identities;  // likewise
    bool valid = false;
    bool everRead = false;
    std::uint64_t tick = 0;
    std::uint64_t dumpTick = 0;              // the refresh of the last reading of every socket
    std::optional<std::size_t> lookupLimit;  // empty: follows the machine's sockets
    std::size_t lookedUp = 0;                // sockets asked for one by one in this refresh
    std::unordered_map<std::uint32_t, Tracked> tracked;
    std::vector<std::uint64_t> inodes;  // reused by every look-up
    std::vector<sockdiag::SocketIdentity> wanted;
    sockdiag::BytesByInode answers;

    std::size_t LookupLimit() const;

    bool DumpNow() {
        valid = dump.Read(sockets, &identities);
        everRead = everRead || valid;
        dumpTick = tick;
        return valid;
    }
};

ProcessNetworkMeter::ProcessNetworkMeter(SysPaths paths) : m_state(std::make_unique<State>()) {
    m_state->paths = std::move(paths);
}

ProcessNetworkMeter::~ProcessNetworkMeter() = default;

void ProcessNetworkMeter::SetLookupLimit(std::size_t sockets) {
    m_state->lookupLimit = sockets;
}

std::size_t ProcessNetworkMeter::State::LookupLimit() const {
    return lookupLimit.value_or(kLookupBase + sockets.size() / 2);
}

bool ProcessNetworkMeter::Collect() {
    State& s = *m_state;
    ++s.tick;
    s.lookedUp = 0;
    // Forget the processes that ended, so the table holds only live ones.
    std::erase_if(s.tracked, [&s](const auto& entry) {
        return ::access(proc::PidPath(s.paths.proc, entry.first, "").c_str(), F_OK) != 0;
    });
    if (!s.valid || !s.everRead || s.LookupLimit() == 0 || s.tick >= s.dumpTick + kDumpTicks) {
        return s.DumpNow();
    }
    return true;
}

std::optional<std::uint64_t> ProcessNetworkMeter::Bytes(std::uint32_t pid) {
    State& s = *m_state;
    if (!s.valid) {
        return std::nullopt;
    }
    bool fresh = s.dumpTick == s.tick;
    // Just after a reading that found no TCP socket on the machine, the process's
    // files need no look one by one.
    const bool anyTcp = !fresh || !s.sockets.empty();
    const bool readable = anyTcp ? proc::ReadSocketInodes(s.paths.proc, pid, s.inodes)
                                 : proc::OpenFilesReadable(s.paths.proc, pid);
    if (!readable) {
        return std::nullopt;
    }
    if (!anyTcp) {
        s.inodes.clear();
    }
    std::sort(s.inodes.begin(), s.inodes.end());
    s.inodes.erase(std::unique(s.inodes.begin(), s.inodes.end()), s.inodes.end());

    Tracked& tracked = s.tracked[pid];
    const sockdiag::BytesByInode* source = &s.sockets;
    if (!fresh) {
        // Sockets it did not hold before have to be found in the whole table once.
        bool known = s.inodes == tracked.inodes;
        s.wanted.clear();
        for (const std::uint64_t inode : s.inodes) {
            const auto identity = s.identities.find(inode);
            if (identity != s.identities.end()) {
                s.wanted.push_back(identity->second);
            }
        }
        s.answers.clear();
        known = known && s.lookedUp + s.wanted.size() <= s.LookupLimit() &&
                s.dump.Look(s.wanted, s.answers);
        if (known) {
            s.lookedUp += s.wanted.size();
            source = &s.answers;
        } else if (!s.DumpNow()) {
            return std::nullopt;
        }
    }
    tracked.inodes = s.inodes;

    sockdiag::BytesByInode now;
    for (const std::uint64_t inode : s.inodes) {
        const auto socket = source->find(inode);
        if (socket == source->end()) {
            continue;  // not a TCP socket, or closed
        }
        const std::uint64_t bytes = socket->second;
        const auto before = tracked.bySocket.find(inode);
        const std::uint64_t known =
            before != tracked.bySocket.end() && before->second <= bytes ? before->second : 0;
        tracked.total += bytes - known;
        now.emplace(inode, bytes);
    }
    tracked.bySocket = std::move(now);
    return tracked.total;
}

}  // namespace kestrin::platform
