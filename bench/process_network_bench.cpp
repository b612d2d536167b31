// What a process's network figure costs the kernel, both ways: one reading of every TCP
// socket (a walk of the whole socket table, however empty) against asking for known
// sockets one by one by their identity (a hash look-up each). Each case opens its own
// loopback connections and closes them when it ends.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/linux/SockDiag.h"

namespace {

using namespace kestrin::platform::sockdiag;

// `sockets` connected loopback sockets (pairs of ends) held by this process.
class LoopbackSockets {
public:
    explicit LoopbackSockets(int sockets) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto* any = reinterpret_cast<sockaddr*>(&address);
        if (::bind(m_listener, any, length) != 0 || ::listen(m_listener, 128) != 0 ||
            ::getsockname(m_listener, any, &length) != 0) {
            return;
        }
        for (int i = 0; i + 1 < sockets || (sockets == 1 && i == 0); i += 2) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 || ::connect(client, any, length) != 0) {
                if (client >= 0)
                    ::close(client);
                break;
            }
            m_fds.push_back(client);
            const int server = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (server >= 0 && sockets > 1)
                m_fds.push_back(server);
            else if (server >= 0)
                ::close(server);
        }
    }
    ~LoopbackSockets() {
        for (const int fd : m_fds)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    LoopbackSockets(const LoopbackSockets&) = delete;
    LoopbackSockets& operator=(const LoopbackSockets&) = delete;
    std::size_t Count() const { return m_fds.size(); }

private:
    int m_listener = -1;
    std::vector<int> m_fds;
};

// Arguments: sockets on the machine (held here), sockets asked for.
void BM_ReadEverySocket(benchmark::State& state) {
    LoopbackSockets sockets(static_cast<int>(state.range(0)));
    TcpSocketDump dump;
    BytesByInode bytes;
    IdentityByInode identities;
    for (auto _ : state) {
        if (!dump.Read(bytes, &identities)) {
            state.SkipWithError("socket diagnostics are not available");
            break;
        }
        benchmark::DoNotOptimize(bytes.size());
    }
    state.counters["sockets"] = static_cast<double>(sockets.Count());
}

void BM_LookUpKnownSockets(benchmark::State& state) {
    LoopbackSockets sockets(static_cast<int>(state.range(0)));
    TcpSocketDump dump;
    BytesByInode bytes;
    IdentityByInode identities;
    if (!dump.Read(bytes, &identities)) {
        state.SkipWithError("socket diagnostics are not available");
        return;
    }
    std::vector<SocketIdentity> wanted;
    for (const auto& [inode, identity] : identities) {
        if (wanted.size() < static_cast<std::size_t>(state.range(1)))
            wanted.push_back(identity);
    }
    BytesByInode answers;
    for (auto _ : state) {
        answers.clear();
        if (!dump.Look(wanted, answers)) {
            state.SkipWithError("a look-up failed");
            break;
        }
        benchmark::DoNotOptimize(answers.size());
    }
    state.counters["asked"] = static_cast<double>(wanted.size());
    state.counters["found"] = static_cast<double>(answers.size());
}

BENCHMARK(BM_ReadEverySocket)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookUpKnownSockets)
    ->Args({1, 1})
    ->Args({10000, 1})
    ->Args({10000, 64})
    ->Args({10000, 256})
    ->Args({10000, 1024})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
