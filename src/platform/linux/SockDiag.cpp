/*
 * Collects per-socket byte counts of TCP sockets through a netlink socket-diagnostics socket that
 * TcpSocketDump keeps open. Read asks for a dump of every non-listening socket: first with the
 * older request covering both families, then, if that fails, with one newer request per family.
 * ParseTcpDump turns each received datagram into maps keyed by socket inode. Look sends the
 * identities a dump gathered as single-socket requests in batches, and ParseLookupAnswers counts
 * one answer per request. Whenever an exchange fails, the socket is closed so that replies still
 * queued cannot be read as answers to a later request.
 */
#include "platform/linux/SockDiag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kestrin::platform::sockdiag {
namespace {

// Every state except the listening one, whose sockets move no data.
constexpr std::uint32_t kStates = ~(1u << 10);
constexpr std::size_t kBufferBytes = 64 * 1024;
// These are offsets just past each counter inside tcp_info. An INET_DIAG_INFO payload shorter than
// kBytesReceivedEnd lacks the received counter, and its socket is left out.
constexpr std::size_t kBytesAckedEnd =
    offsetof(tcp_info, tcpi_bytes_acked) + sizeof(tcp_info::tcpi_bytes_acked);
constexpr std::size_t kBytesReceivedEnd =
    offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received);

// Copies instead of casting, because message bytes in a char buffer need not be aligned for T.
template <typename T>
T Load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The byte counters in the attributes that follow the socket's message, if any.
bool FindBytes(std::string_view attributes, std::uint64_t& total) {
    while (attributes.size() >= sizeof(rtattr)) {
        const auto attribute = Load<rtattr>(attributes.data());
        // A length below the header size would make RTA_ALIGN advance by nothing and loop forever.
        // A length past the end would read outside the datagram.
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > attributes.size()) {
            return false;
        }
        const std::string_view payload =
            attributes.substr(RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0));
        if (attribute.rta_type == INET_DIAG_INFO && payload.size() >= kBytesReceivedEnd) {
            // Both counters are 64-bit, so each is read from the 8 bytes that end at its field's
            // end offset.
            const auto acked = Load<std::uint64_t>(payload.data() + kBytesAckedEnd - 8);
            const auto received = Load<std::uint64_t>(payload.data() + kBytesReceivedEnd - 8);
            total = acked + received;
            return true;
        }
        // The last attribute may lack its alignment padding, so the step is capped at what
        // remains.
        attributes.remove_prefix(
            std::min<std::size_t>(RTA_ALIGN(attribute.rta_len), attributes.size()));
    }
    return false;
}

void ReadSocket(std::string_view body, BytesByInode& bytes, IdentityByInode* identities) {
    if (body.size() < sizeof(inet_diag_msg)) {
        return;
    }
    const auto message = Load<inet_diag_msg>(body.data());
    if (message.idiag_inode == 0) {
        return;
    }
    // Attributes start after the message rounded up to netlink alignment. A body holding just the
    // message yields no attributes and so no entry.
    const std::size_t skip = NLMSG_ALIGN(sizeof(inet_diag_msg));
    std::uint64_t total = 0;
    if (skip <= body.size() && FindBytes(body.substr(skip), total)) {
        // A later message for the same inode overwrites the earlier count.
        bytes[message.idiag_inode] = total;
        if (identities) {
            (*identities)[message.idiag_inode] = {message.idiag_family, message.id};
        }
    }
}

// Requests of one look-up exchange: few enough that their answers fit the socket's
// receive buffer, which drops what does not fit.
constexpr std::size_t kLookBatch = 64;

}  // namespace

DumpStatus ParseTcpDump(std::string_view datagram, BytesByInode& bytes,
                        IdentityByInode* identities) {
    // Messages are walked in order. Reaching the datagram's end without the end-of-dump message
    // means the dump continues in the next datagram; an empty datagram gives More too.
    while (!datagram.empty()) {
        if (datagram.size() < sizeof(nlmsghdr)) {
            return DumpStatus::Failed;
        }
        const auto header = Load<nlmsghdr>(datagram.data());
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size()) {
            return DumpStatus::Failed;
        }
        if (header.nlmsg_type == NLMSG_DONE) {
            return DumpStatus::Done;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            return DumpStatus::Failed;
        }
        // Read may send either request type, so socket messages of both types are read; other
        // types are stepped over.
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY || header.nlmsg_type == TCPDIAG_GETSOCK) {
            ReadSocket(datagram.substr(NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN), bytes,
                       identities);
        }
        datagram.remove_prefix(
            std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size()));
    }
    return DumpStatus::More;
}

// Single-socket requests end with no end-of-dump message, so the caller stops by counting. Each
// socket message or error message is one answer, and `answered` carries the count across
// datagrams. Messages of other types are skipped uncounted.
bool ParseLookupAnswers(std::string_view datagram, BytesByInode& bytes, std::size_t& answered) {
    while (!datagram.empty()) {
        if (datagram.size() < sizeof(nlmsghdr)) {
            return false;
        }
        const auto header = Load<nlmsghdr>(datagram.data());
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size()) {
            return false;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            ++answered;
        } else if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            ReadSocket(datagram.substr(NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN), bytes,
                       nullptr);
            ++answered;
        }
        datagram.remove_prefix(
            std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size()));
    }
    return true;
}

TcpSocketDump::TcpSocketDump() = default;

TcpSocketDump::~TcpSocketDump() {
    Close();
}

void TcpSocketDump::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    // Reset even when no descriptor was open, so Open makes a new socket and a second Close does
    // nothing.
    m_fd = -1;
}

bool TcpSocketDump::Open() {
    if (m_fd >= 0) {
        return true;
    }
    m_fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_fd < 0) {
        return false;
    }
    // A kernel that stops answering must not hold the caller for long.
    const timeval timeout{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return true;
}

// The outputs are cleared first, so they hold only this call's sockets. The two per-family dumps
// add into the same maps.
bool TcpSocketDump::Read(BytesByInode& bytes, IdentityByInode* identities) {
    bytes.clear();
    if (identities) {
        identities->clear();
    }
    // The older request walks the kernel's socket tables once for both address
    // families; the newer one needs a walk per family.
    if (Open() &&
        (DumpBothFamilies(bytes, identities) ||
         (DumpFamily(AF_INET, bytes, identities) && DumpFamily(AF_INET6, bytes, identities)))) {
        return true;
    }
    // A dump cut short leaves its rest queued; a new socket starts clean.
    Close();
    // A failed per-family pair may have filled part of the maps, which would otherwise look like a
    // full answer.
    bytes.clear();
    if (identities) {
        identities->clear();
    }
    return false;
}

// Adds to `bytes` without clearing it; an empty list sends nothing and returns true. Requests go
// in batches of kLookBatch, so 130 identities make exchanges of 64, 64 and 2.
bool TcpSocketDump::Look(const std::vector<SocketIdentity>& sockets, BytesByInode& bytes) {
    if (!Open()) {
        return false;
    }
    for (std::size_t at = 0; at < sockets.size(); at += kLookBatch) {
        if (!LookBatch(sockets.data() + at, std::min(kLookBatch, sockets.size() - at), bytes)) {
            // Answers still on their way would be taken for the next exchange's.
            Close();
            return false;
        }
    }
    return true;
}

bool TcpSocketDump::LookBatch(const SocketIdentity* sockets, std::size_t count,
                              BytesByInode& bytes) {
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 request;
    };
    // The requests travel back to back in one datagram, so each must end on netlink alignment for
    // the kernel to find the next one at sizeof(Request).
    static_assert(sizeof(Request) % NLMSG_ALIGNTO == 0);
    std::array<Request, kLookBatch> requests{};
    for (std::size_t i = 0; i < count; ++i) {
        Request& message = requests[i];
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST;
        message.header.nlmsg_seq = ++m_sequence;
        message.request.sdiag_family = sockets[i].family;
        message.request.sdiag_protocol = IPPROTO_TCP;
        // This bit asks for the INET_DIAG_INFO attribute that carries the byte counters.
        message.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
        // Any state is accepted here, unlike kStates in a dump, since a looked-up socket may have
        // changed state.
        message.request.idiag_states = ~0u;
        message.request.id = sockets[i].id;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // Only the first `count` requests are sent: with count 2, that is twice sizeof(Request) bytes.
    const std::size_t size = count * sizeof(Request);
    if (::sendto(m_fd, requests.data(), size, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(size)) {
        return false;
    }
    // Kept per thread and reused across calls, so after the first exchange no allocation happens.
    thread_local std::vector<char> buffer(kBufferBytes);
    std::size_t answered = 0;
    // A receive timeout or a closed socket ends the wait with false.
    while (answered < count) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 ||
            !ParseLookupAnswers({buffer.data(), static_cast<std::size_t>(got)}, bytes, answered)) {
            return false;
        }
    }
    // More answers than requests also counts as failure.
    return answered == count;
}

bool TcpSocketDump::DumpBothFamilies(BytesByInode& bytes, IdentityByInode* identities) {
    struct {
        nlmsghdr header;
        inet_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = TCPDIAG_GETSOCK;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = ++m_sequence;
    message.request.idiag_family = AF_INET;
    message.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
    message.request.idiag_states = kStates;
    if (Exchange(&message, sizeof message, bytes, identities)) {
        return true;
    }
    // Whatever the refused request left queued goes with the socket.
    Close();
    bytes.clear();
    if (identities) {
        identities->clear();
    }
    // Open's result is not checked. If it fails, m_fd stays -1, the next per-family dump fails at
    // sendto, and Read returns false.
    Open();
    return false;
}

bool TcpSocketDump::DumpFamily(std::uint8_t family, BytesByInode& bytes,
                               IdentityByInode* identities) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = ++m_sequence;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
    message.request.idiag_states = kStates;
    return Exchange(&message, sizeof message, bytes, identities);
}

// Sends one dump request and reads datagrams until ParseTcpDump reports the end or an error. A
// timeout, a zero-length read or a short send returns false and leaves partial results for the
// caller to discard.
bool TcpSocketDump::Exchange(const void* request, std::size_t size, BytesByInode& bytes,
                             IdentityByInode* identities) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, request, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(size)) {
        return false;
    }
    thread_local std::vector<char> buffer(kBufferBytes);
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        switch (ParseTcpDump({buffer.data(), static_cast<std::size_t>(got)}, bytes, identities)) {
            case DumpStatus::Done:
                return true;
            case DumpStatus::Failed:
                return false;
            case DumpStatus::More:
                break;
        }
    }
}

}  // namespace kestrin::platform::sockdiag
