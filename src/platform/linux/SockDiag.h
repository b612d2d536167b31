#pragma once

#include <linux/inet_diag.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrin::platform::sockdiag {

// Bytes a TCP socket moved: acknowledged by the peer plus received, by socket inode.
using BytesByInode = std::unordered_map<std::uint64_t, std::uint64_t>;

// What the kernel needs to find one socket again without walking its tables: the
// address family and the socket's addresses, ports, interface and cookie.
struct SocketIdentity {
    std::uint8_t family = 0;
    inet_diag_sockid id{};
};
using IdentityByInode = std::unordered_map<std::uint64_t, SocketIdentity>;

enum class DumpStatus { More, Done, Failed };

// Reads the netlink messages of one received datagram of a TCP socket dump into
// `bytes` (and, when given, each socket's identity into `identities`). Done at the
// end-of-dump message, Failed at an error message or at a message that does not fit
// the datagram. Sockets without an inode (time-wait) or without the byte counters are
// left out.
DumpStatus ParseTcpDump(std::string_view datagram, BytesByInode& bytes,
                        IdentityByInode* identities = nullptr);

// Reads the answers to single-socket requests in one received datagram into `bytes`;
// `answered` counts them, an error answer (the socket is gone) included. False at a
// message that does not fit the datagram.
bool ParseLookupAnswers(std::string_view datagram, BytesByInode& bytes, std::size_t& answered);

// One netlink socket of the socket-diagnostics family, kept open between dumps.
class TcpSocketDump {
public:
    TcpSocketDump();
    ~TcpSocketDump();
    TcpSocketDump(const TcpSocketDump&) = delete;
    TcpSocketDump& operator=(const TcpSocketDump&) = delete;

    // Every IPv4 and IPv6 TCP socket of the machine; false when the kernel did not
    // answer completely (then `bytes` and `identities` are left empty).
    bool Read(BytesByInode& bytes, IdentityByInode* identities = nullptr);

    // Asks for each socket by its identity: a hash look-up in the kernel, however many
    // sockets the machine has. The byte counts of those still open go into `bytes`;
    // one that is gone is left out. False when the kernel did not answer every request.
    bool Look(const std::vector<SocketIdentity>& sockets, BytesByInode& bytes);

private:
    bool Open();
    void Close();
    bool DumpBothFamilies(BytesByInode& bytes, IdentityByInode* identities);
    bool DumpFamily(std::uint8_t family, BytesByInode& bytes, IdentityByInode* identities);
    bool Exchange(const void* request, std::size_t size, BytesByInode& bytes,
                  IdentityByInode* identities);
    bool LookBatch(const SocketIdentity* sockets, std::size_t count, BytesByInode& bytes);

    int m_fd = -1;
    std::uint32_t m_sequence = 0;
};

}  // namespace kestrin::platform::sockdiag
