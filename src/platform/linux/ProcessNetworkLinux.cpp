#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/ProcessNetwork.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/SockDiag.h"
#include "platform/linux/SocketInodes.h"

namespace kestrin::platform {

namespace {

// What one process's sockets had moved at its previous reading.
struct Tracked {
    sockdiag::BytesByInode bySocket;
    std::uint64_t total = 0;
};

}  // namespace

struct ProcessNetworkMeter::State {
    SysPaths paths;
    sockdiag::TcpSocketDump dump;
    sockdiag::BytesByInode sockets;
    bool valid = false;
    std::unordered_map<std::uint32_t, Tracked> tracked;
    std::vector<std::uint64_t> inodes;  // reused by every look-up
};

ProcessNetworkMeter::ProcessNetworkMeter(SysPaths paths) : m_state(std::make_unique<State>()) {
    m_state->paths = std::move(paths);
}

ProcessNetworkMeter::~ProcessNetworkMeter() = default;

bool ProcessNetworkMeter::Collect() {
    State& s = *m_state;
    s.valid = s.dump.Read(s.sockets);
    // Forget the processes that ended, so the table holds only live ones.
    std::erase_if(s.tracked, [&s](const auto& entry) {
        return ::access(proc::PidPath(s.paths.proc, entry.first, "").c_str(), F_OK) != 0;
    });
    return s.valid;
}

std::optional<std::uint64_t> ProcessNetworkMeter::Bytes(std::uint32_t pid) {
    State& s = *m_state;
    if (!s.valid) {
        return std::nullopt;
    }
    // With no TCP socket on the machine the process's files need no look one by one.
    const bool anyTcp = !s.sockets.empty();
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
    sockdiag::BytesByInode now;
    for (const std::uint64_t inode : s.inodes) {
        const auto socket = s.sockets.find(inode);
        if (socket == s.sockets.end()) {
            continue;  // not a TCP socket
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
