#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace kestrin::platform::sockdiag {

// Bytes a TCP socket moved: acknowledged by the peer plus received, by socket inode.
using BytesByInode = std::unordered_map<std::uint64_t, std::uint64_t>;

enum class DumpStatus { More, Done, Failed };

// Reads the netlink messages of one received datagram of a TCP socket dump into
// `bytes`. Done at the end-of-dump message, Failed at an error message or at a
// message that does not fit the datagram. Sockets without an inode (time-wait) or
// without the byte counters are left out.
DumpStatus ParseTcpDump(std::string_view datagram, BytesByInode& bytes);

// One netlink socket of the socket-diagnostics family, kept open between dumps.
class TcpSocketDump {
public:
    TcpSocketDump();
    ~TcpSocketDump();
    TcpSocketDump(const TcpSocketDump&) = delete;
    TcpSocketDump& operator=(const TcpSocketDump&) = delete;

    // Every IPv4 and IPv6 TCP socket of the machine; false when the kernel did not
    // answer completely (then `bytes` is left empty).
    bool Read(BytesByInode& bytes);

private:
    bool Open();
    void Close();
    bool DumpBothFamilies(BytesByInode& bytes);
    bool DumpFamily(std::uint8_t family, BytesByInode& bytes);
    bool Exchange(const void* request, std::size_t size, BytesByInode& bytes);

    int m_fd = -1;
    std::uint32_t m_sequence = 0;
};

}  // namespace kestrin::platform::sockdiag
