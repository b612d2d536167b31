/*
 * Tests the per-process network byte counts. ProcessNetworkMeter totals are taken over loopback
 * connections made inside this process. A TcpSocketDump reading of the whole table is compared
 * with look-ups of named sockets. Socket inodes are read from a process's fd links, and sock_diag
 * netlink dumps are built byte by byte and parsed. Each meter refresh is a Collect, after which
 * Bytes gives a PID's total, so the tests call Collect before each reading and compare totals
 * across refreshes.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "FixtureTree.h"
#include "platform/ProcessNetwork.h"
#include "platform/linux/SockDiag.h"
#include "platform/linux/SocketInodes.h"

namespace kestrin::platform {
namespace {

// PID of the test process, which owns both ends of every LoopbackPair.
const std::uint32_t kOwnPid = static_cast<std::uint32_t>(::getpid());

// A connected loopback pair inside this process.
class LoopbackPair {
public:
    // The zeroed storage leaves the port at 0, so bind picks a free port and getsockname writes it
    // back into address before connect uses it.
    explicit LoopbackPair(int family = AF_INET) {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto& address = reinterpret_cast<sockaddr_in6&>(storage);
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            length = sizeof address;
        } else {
            auto& address = reinterpret_cast<sockaddr_in&>(storage);
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof address;
        }
        auto* address = reinterpret_cast<sockaddr*>(&storage);
        const int listener = ::socket(family, SOCK_STREAM, 0);
        // A family the machine cannot bind leaves both descriptors at -1, which IsOpen reports.
        if (::bind(listener, address, length) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, address, &length) != 0) {
            ::close(listener);
            return;
        }
        m_client = ::socket(family, SOCK_STREAM, 0);
        ::connect(m_client, address, length);
        m_server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~LoopbackPair() {
        ::close(m_client);
        ::close(m_server);
    }
    bool IsOpen() const { return m_client >= 0 && m_server >= 0; }
    // Sends and receives `bytes` through the pair.
    void Move(std::size_t bytes) {
        // One buffer serves both directions, since the bytes are only counted and never checked.
        std::vector<char> data(bytes, 'n');
        std::size_t sent = 0;
        std::size_t received = 0;
        // Sends and receives alternate without blocking, so a full send buffer cannot stall the
        // loop; with bytes 0 nothing moves.
        while (received < bytes) {
            if (sent < bytes) {
                const ssize_t n = ::send(m_client, data.data() + sent, bytes - sent, MSG_DONTWAIT);
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
            }
            const ssize_t n = ::recv(m_server, data.data(), data.size(), MSG_DONTWAIT);
            if (n > 0)
                received += static_cast<std::size_t>(n);
        }
    }

private:
    int m_client = -1;
    int m_server = -1;
};

// Each address family, read both ways: every socket at once on every refresh (a
// look-up limit of 0), and known sockets one by one.
class ProcessNetworkTest : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {
protected:
    // The look-up limit comes from the second parameter and is set before any Collect runs.
    ProcessNetworkTest() { m_meter.SetLookupLimit(std::get<1>(GetParam())); }
    int Family() const { return std::get<0>(GetParam()); }
    ProcessNetworkMeter m_meter;
};

TEST_P(ProcessNetworkTest, CountsWhatTheProcessesSocketsMove) {
    LoopbackPair pair(Family());
    // A machine without this family's loopback skips the test instead of failing it.
    if (!pair.IsOpen())
        GTEST_SKIP() << "no loopback for this address family";
    ASSERT_TRUE(m_meter.Collect()) << "socket diagnostics are not available";
    // The first reading is the baseline: the pair already exists, so later growth counts only what
    // Move sends.
    const auto before = m_meter.Bytes(kOwnPid);
    ASSERT_TRUE(before.has_value());

    // Several refreshes, so that the known sockets are asked for by identity.
    std::uint64_t last = *before;
    for (const std::size_t bytes : {3u << 20, 0u, 1u << 20}) {
        pair.Move(bytes);
        ASSERT_TRUE(m_meter.Collect());
        const auto after = m_meter.Bytes(kOwnPid);
        ASSERT_TRUE(after.has_value());
        // Both ends belong to this process: it sent and received every byte.
        EXPECT_GE(*after - last, 2u * bytes);
        // With bytes 0 the growth must stay below 65536; for 3 << 20 it must lie between 6291456
        // and 6291456 + 65536.
        EXPECT_LT(*after - last, 2u * bytes + 65536);
        last = *after;
    }

    // A connection opened after the first readings is found and counted too.
    LoopbackPair later(Family());
    later.Move(1 << 20);
    ASSERT_TRUE(m_meter.Collect());
    const auto withLater = m_meter.Bytes(kOwnPid);
    ASSERT_TRUE(withLater.has_value());
    // The new pair alone moves 1 MiB each way, so the growth is at least 2097152.
    EXPECT_GE(*withLater - last, 2u * (1 << 20));

    EXPECT_FALSE(m_meter.Bytes(0x7ffffff0).has_value()) << "no such process";
}

// Four runs: AF_INET and AF_INET6, each with look-up limit 0 and 1000.
INSTANTIATE_TEST_SUITE_P(AddressFamiliesAndWays, ProcessNetworkTest,
                         ::testing::Combine(::testing::Values(AF_INET, AF_INET6),
                                            ::testing::Values(std::size_t{0}, std::size_t{1000})));

// Asked by identity, a socket gives the figures a reading of every socket gives.
TEST(TcpSocketDumpTest, LookUpsAnswerAsTheWholeTableDoes) {
    LoopbackPair first;
    LoopbackPair second(AF_INET6);
    if (!second.IsOpen())
        GTEST_SKIP() << "no IPv6 loopback";
    first.Move(1 << 16);
    second.Move(1 << 17);
    sockdiag::TcpSocketDump dump;
    sockdiag::BytesByInode all;
    sockdiag::IdentityByInode identities;
    // Read fills in the byte counts of every socket and, for each socket, the identity needed to
    // ask for it again.
    ASSERT_TRUE(dump.Read(all, &identities));
    // This process's own sockets: idle between the two readings.
    std::vector<std::uint64_t> own;
    ASSERT_TRUE(proc::ReadSocketInodes("/proc", kOwnPid, own));
    std::vector<sockdiag::SocketIdentity> wanted;
    sockdiag::BytesByInode expected;
    for (const std::uint64_t inode : own) {
        // Only sockets with an identity from the dump can be looked up, and their whole-table
        // counts become the expected answer.
        if (identities.contains(inode)) {
            wanted.push_back(identities.at(inode));
            expected[inode] = all.at(inode);
        }
    }
    ASSERT_EQ(wanted.size(), 4u) << "both ends of both pairs";
    // A socket that no longer exists is left out, not an error.
    sockdiag::SocketIdentity gone = wanted.front();
    // Changing the cookie gives an identity that matches no socket; placed second, it is followed
    // by real entries that must still be answered.
    gone.id.idiag_cookie[0] ^= 0x5a5a5a5a;
    wanted.insert(wanted.begin() + 1, gone);
    sockdiag::BytesByInode looked;
    ASSERT_TRUE(dump.Look(wanted, looked));
    // The forged identity adds nothing, and every real one gives the same counts as the full read.
    EXPECT_EQ(looked, expected);
}

// Closing a socket never makes the count go down: what it moved stays counted.
TEST(ProcessNetworkMeterTest, ClosedSocketsKeepWhatTheyMoved) {
    ProcessNetworkMeter meter;
    auto pair = std::make_unique<LoopbackPair>();
    ASSERT_TRUE(meter.Collect());
    pair->Move(1 << 20);
    ASSERT_TRUE(meter.Collect());
    const auto open = meter.Bytes(kOwnPid);
    ASSERT_TRUE(open.has_value());
    // Destroying the pair closes both ends before the next Collect.
    pair.reset();
    ASSERT_TRUE(meter.Collect());
    const auto closed = meter.Bytes(kOwnPid);
    ASSERT_TRUE(closed.has_value());
    // The total after the close must be at least the total before it.
    EXPECT_GE(*closed, *open);
}

TEST(SocketInodesTest, FindsSocketLinksAmongOpenFiles) {
    test::FixtureTree tree;
    // Only socket:[digits] links count: a device, a pipe, empty brackets and non-numeric brackets
    // are skipped, while the largest 64-bit value still parses.
    tree.MakeDir("proc/42/fd");
    tree.Symlink("socket:[1234]", "proc/42/fd/3");
    tree.Symlink("/dev/null", "proc/42/fd/0");
    tree.Symlink("pipe:[99]", "proc/42/fd/1");
    tree.Symlink("socket:[]", "proc/42/fd/4");
    tree.Symlink("socket:[12x]", "proc/42/fd/5");
    tree.Symlink("socket:[18446744073709551615]", "proc/42/fd/6");
    std::vector<std::uint64_t> inodes;
    ASSERT_TRUE(proc::ReadSocketInodes(tree.Paths().proc, 42, inodes));
    std::sort(inodes.begin(), inodes.end());
    EXPECT_EQ(inodes, (std::vector<std::uint64_t>{1234, 18446744073709551615u}));
    // A missing process fails and leaves the vector empty, even though it held two inodes from the
    // previous call.
    EXPECT_FALSE(proc::ReadSocketInodes(tree.Paths().proc, 43, inodes));
    EXPECT_TRUE(inodes.empty());
    // OpenFilesReadable follows whether the process's fd folder can be read.
    EXPECT_TRUE(proc::OpenFilesReadable(tree.Paths().proc, 42));
    EXPECT_FALSE(proc::OpenFilesReadable(tree.Paths().proc, 43));
}

// Builds netlink messages of a dump as the kernel sends them.
class DumpBuilder {
public:
    // Each record is an inet_diag_msg followed by one INET_DIAG_INFO attribute holding infoBytes
    // of tcp_info, padded to attribute alignment.
    void Socket(std::uint32_t inode, std::uint64_t acked, std::uint64_t received,
                std::size_t infoBytes = sizeof(tcp_info)) {
        inet_diag_msg message{};
        message.idiag_inode = inode;
        tcp_info info{};
        info.tcpi_bytes_acked = acked;
        info.tcpi_bytes_received = received;
        std::string body(reinterpret_cast<const char*>(&message), sizeof message);
        // RTA_LENGTH adds the attribute header to infoBytes, so a small infoBytes makes an
        // attribute too short to reach the byte counters.
        rtattr attribute{static_cast<unsigned short>(RTA_LENGTH(infoBytes)), INET_DIAG_INFO};
        body.append(reinterpret_cast<const char*>(&attribute), sizeof attribute);
        body.append(reinterpret_cast<const char*>(&info), infoBytes);
        body.resize(RTA_ALIGN(body.size()), '\0');
        Message(SOCK_DIAG_BY_FAMILY, body);
    }
    // Appends one netlink header plus body; nlmsg_len counts both but not the padding that aligns
    // the next message.
    void Message(std::uint16_t type, const std::string& body = {}) {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + body.size());
        header.nlmsg_type = type;
        m_bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
        m_bytes += body;
        m_bytes.resize(NLMSG_ALIGN(m_bytes.size()), '\0');
    }
    // The whole datagram built so far, as the parse tests read it.
    std::string m_bytes;
};

TEST(SockDiagTest, ReadsByteCountsAndRejectsBrokenMessages) {
    DumpBuilder dump;
    // Socket 11 counts acked plus received bytes: 100 + 23 = 123.
    dump.Socket(11, 100, 23);
    dump.Socket(0, 5, 5);       // time-wait: no inode
    dump.Socket(12, 7, 8, 40);  // an old kernel's shorter info: no byte counters
    sockdiag::BytesByInode bytes;
    // Without NLMSG_DONE the dump is not over, so the result is More; only inode 11 is kept.
    EXPECT_EQ(sockdiag::ParseTcpDump(dump.m_bytes, bytes), sockdiag::DumpStatus::More);
    EXPECT_EQ(bytes, (sockdiag::BytesByInode{{11, 123}}));

    // NLMSG_DONE with its 4-byte payload ends the dump.
    dump.Message(NLMSG_DONE, std::string(4, '\0'));
    bytes.clear();
    EXPECT_EQ(sockdiag::ParseTcpDump(dump.m_bytes, bytes), sockdiag::DumpStatus::Done);

    DumpBuilder error;
    // An NLMSG_ERROR message makes the dump fail.
    error.Message(NLMSG_ERROR, std::string(20, '\0'));
    EXPECT_EQ(sockdiag::ParseTcpDump(error.m_bytes, bytes), sockdiag::DumpStatus::Failed);

    // Every cut of a valid datagram is read safely: it ends as More or Failed.
    DumpBuilder whole;
    whole.Socket(21, 1, 2);
    whole.Socket(22, 3, 4);
    // Every prefix, from 1 byte to one byte short of the whole, must never read as finished or
    // yield more than the two sockets present.
    for (std::size_t cut = 1; cut < whole.m_bytes.size(); ++cut) {
        sockdiag::BytesByInode partial;
        const auto status =
            sockdiag::ParseTcpDump(std::string_view(whole.m_bytes).substr(0, cut), partial);
        EXPECT_NE(status, sockdiag::DumpStatus::Done);
        EXPECT_LE(partial.size(), 2u);
    }
    std::string garbage = whole.m_bytes;
    std::memset(garbage.data(), 0xff, 4);  // a length past the end
    // The first four bytes are nlmsg_len, so filling them makes the first message claim more bytes
    // than exist.
    EXPECT_EQ(sockdiag::ParseTcpDump(garbage, bytes), sockdiag::DumpStatus::Failed);
}

}  // namespace
}  // namespace kestrin::platform
