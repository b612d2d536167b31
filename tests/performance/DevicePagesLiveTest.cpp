// The disk and network pages on this machine's real counters: a large write
// to the system disk, and a stream through a veth pair into a network
// namespace the test makes itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "FixtureTree.h"
#include "app/CKestrinApp.h"
#include "performance/CInfoBox.h"
#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "performance/CWaveBox.h"
#include "performance/GraphHistory.h"
#include "performance/ScaleLadder.h"
#include "ui/KestrinEvent.h"

extern char** environ;

namespace kestrin {
namespace {

template <typename Done>
bool WaitFor(Done done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

// Runs `ip` with an argument list (never through a shell); true on success.
bool Ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DevicePagesLiveTest : public ::testing::Test {
protected:
    DevicePagesLiveTest() { m_app.m_settings.updateInterval = 1.0f; }
    ~DevicePagesLiveTest() override { m_app.m_bPerfReady.store(0); }

    bool Build(const platform::SysPaths& paths) {
        m_view = std::make_unique<CPerformanceView>();
        m_view->resize(1000, 700);
        Panel().SetSysPaths(paths);
        m_view->InitView();
        m_view->show();
        QCoreApplication::postEvent(&Panel(),
                                    new QEvent(static_cast<QEvent::Type>(UM_FIRST_PAINT)));
        return WaitFor([this] { return m_app.m_bPerfReady.load() != 0; });
    }
    CPerformanceBox& Panel() { return *m_view->Panel(); }
    CPItemList& List() { return *Panel().ItemList(); }
    PerformanceItem& Record(int row) { return *List().GetItemData(row); }
    void ClickRow(int row) {
        const QRect rect = List().visualItemRect(List().item(row));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Ticks every quarter second while `busy` runs, and as long again after;
    // gives the peak and the last of the rate a graph shows, and the scales.
    struct Watch {
        double peakRate = 0;
        double lastRate = 0;
        double peakScale = 0;
        double lastScale = 0;
        double peakShown = 0;  // the highest point drawn: 1 is the graph's top
    };
    template <typename Rate>
    Watch TickWhile(std::atomic<bool>& busy, int row, Rate rate) {
        Watch watch;
        Panel().Sample();
        int after = 0;
        while (after < 8) {
            QTest::qWait(250);
            Panel().Sample();
            const double now = rate(Record(row)) * Record(row).fScale;
            watch.peakRate = std::max(watch.peakRate, now);
            watch.lastRate = now;
            watch.peakScale = std::max(watch.peakScale, Record(row).fScale);
            watch.lastScale = Record(row).fScale;
            watch.peakShown = std::max(watch.peakShown, rate(Record(row)));
            if (!busy.load())
                ++after;
        }
        std::printf("peak %.0f B/s on the %.0f B/s rung; then %.0f B/s on the %.0f B/s rung\n",
                    watch.peakRate, watch.peakScale, watch.lastRate, watch.lastScale);
        return watch;
    }
    // Ticks until the burst has left the graph; the scale it ends on.
    double TickPastTheGraph(int row) {
        for (int tick = 0; tick <= kNewestSlot; ++tick) {
            QTest::qWait(20);
            Panel().Sample();
        }
        return Record(row).fScale;
    }

    CKestrinApp m_app;
    std::unique_ptr<CPerformanceView> m_view;
};

TEST_F(DevicePagesLiveTest, WritingToTheSystemDiskRaisesItsWriteCurveAndLadder) {
    ASSERT_TRUE(Build({}));
    int row = -1;
    for (int i = 2; i < List().GetItemCount(); ++i) {
        if (Record(i).kind == PIK_DISK && Record(i).strInstance.split(' ').contains("/"))
            row = i;
    }
    if (row < 0)
        GTEST_SKIP() << "no physical disk holds / here";
    ClickRow(row);
    ASSERT_EQ(List().GetSelectedItem(), row);
    EXPECT_TRUE(Panel().Control(CPerformanceBox::IDC_TITLE)->text().startsWith("Disk "));
    EXPECT_TRUE(Panel().Control(CPerformanceBox::IDC_TITLE)->text().contains("(/"));

    // 200 MB in 4 MB pieces, each pushed to the disk before the next.
    QTemporaryDir dir(QDir::homePath() + "/kestrin-write-XXXXXX");
    if (!dir.isValid())
        dir = QTemporaryDir();
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("big").toStdString();
    std::atomic<bool> busy{true};
    std::thread writer([&file, &busy] {
        std::vector<char> block(4 * 1024 * 1024, 'k');
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (int i = 0; fd >= 0 && i < 50; ++i) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                break;
            ::fsync(fd);
        }
        if (fd >= 0)
            ::close(fd);
        ::unlink(file.c_str());
        busy = false;
    });
    const auto rateGraph = [](PerformanceItem& record) {
        return static_cast<double>(
            qobject_cast<CWaveBox*>(record.pExtra)->m_pSecondValues[kNewestSlot]);
    };
    const Watch watch = TickWhile(busy, row, rateGraph);
    writer.join();
    EXPECT_GE(watch.peakRate, 1024.0 * 1024.0);
    EXPECT_GT(watch.peakScale, 102400.0);         // the ladder rose
    EXPECT_LE(watch.peakShown, 1.0);              // and no point ran over the top
    EXPECT_EQ(watch.lastScale, watch.peakScale);  // held while the burst is on the graph
    EXPECT_LT(watch.lastRate, watch.peakRate);
    EXPECT_EQ(Panel().Control(CPerformanceBox::IDC_MAX2)->text(), Record(row).strScaleLabel);
    // Once the burst has left, the scale is the rung for what is still on the graph
    // (the machine's other writes may keep it up), never above it.
    const PerformanceItem& record = Record(row);
    const double settled = TickPastTheGraph(row);
    EXPECT_EQ(settled,
              ChooseDiskRung(LargestValue(record.rates), LargestValue(record.secondRates)).scale);
    for (const float value : qobject_cast<CWaveBox*>(record.pExtra)->m_pSecondValues)
        EXPECT_LE(value, 1.0f);
    EXPECT_EQ(Panel().Control(CPerformanceBox::IDC_MAX2)->text(), record.strScaleLabel);
}

// A veth pair: one end here, the other in a namespace of the test's own.
class VethPair {
public:
    VethPair() {
        const std::string id = std::to_string(::getpid() % 100000);
        m_ns = "kestrin-test-" + id;
        m_here = "ktv" + id + "a";
        m_there = "ktv" + id + "b";
        m_ok = Ip({"netns", "add", m_ns}) &&
               Ip({"link", "add", m_here, "type", "veth", "peer", "name", m_there}) &&
               Ip({"link", "set", m_there, "netns", m_ns}) &&
               Ip({"addr", "add", "169.254.213.1/30", "dev", m_here}) &&
               Ip({"link", "set", m_here, "up"}) &&
               Ip({"-n", m_ns, "addr", "add", "169.254.213.2/30", "dev", m_there}) &&
               Ip({"-n", m_ns, "link", "set", m_there, "up"});
    }
    ~VethPair() {
        Ip({"link", "del", m_here});
        Ip({"netns", "del", m_ns});
    }
    bool Ok() const { return m_ok; }
    const std::string& Here() const { return m_here; }

private:
    std::string m_ns, m_here, m_there;
    bool m_ok = false;
};

TEST_F(DevicePagesLiveTest, StreamingThroughAVethPairMovesThroughputAndLadder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a network namespace needs root";
    VethPair veth;
    if (!veth.Ok())
        GTEST_SKIP() << "no network namespaces here";
    // A veth end is no adapter of its own: a fixture tree presents it as a
    // wired one, over its real counters.
    platform::test::FixtureTree tree;
    const std::string dir = "sys/class/net/" + veth.Here();
    tree.Write(dir + "/type", "1\n");
    tree.Write(dir + "/ifindex", "2\n");
    tree.Write(dir + "/speed", "10000\n");
    tree.MakeDir(dir + "/device");
    tree.Symlink("/sys/class/net/" + veth.Here() + "/statistics", dir + "/statistics");
    ASSERT_TRUE(Build(tree.Paths()));
    ASSERT_EQ(List().GetItemCount(), 3);
    ASSERT_EQ(Record(2).strDevice, veth.Here());
    ClickRow(2);
    ASSERT_EQ(List().GetSelectedItem(), 2);
    EXPECT_EQ(Panel().Control(CPerformanceBox::IDC_TITLE)->text(),
              QString::fromStdString("Ethernet (" + veth.Here() + ")"));

    std::atomic<bool> busy{true};
    std::thread sender([&busy] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        ::inet_pton(AF_INET, "169.254.213.2", &to.sin_addr);
        std::vector<char> datagram(1400, 'k');
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        // Bounded in count and time, to the namespace's own address only.
        for (int i = 0; fd >= 0 && i < 400'000 && std::chrono::steady_clock::now() < end; ++i) {
            ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
        }
        if (fd >= 0)
            ::close(fd);
        busy = false;
    });
    const auto sentCurve = [](PerformanceItem& record) {
        return static_cast<double>(record.pGraph->m_pSecondValues[kNewestSlot]);
    };
    const Watch watch = TickWhile(busy, 2, sentCurve);
    sender.join();
    EXPECT_GE(watch.peakRate, 1024.0 * 1024.0);
    EXPECT_GT(watch.peakScale, 12800.0);
    EXPECT_LE(watch.peakShown, 1.0);
    EXPECT_EQ(watch.lastScale, watch.peakScale);
    EXPECT_LT(watch.lastRate, watch.peakRate);
    EXPECT_EQ(Panel().Control(CPerformanceBox::IDC_GRAPH_MAX)->text(), List().GetItemText(2, 4));
    EXPECT_LT(TickPastTheGraph(2), watch.peakScale);
    EXPECT_EQ(Panel().Control(CPerformanceBox::IDC_GRAPH_MAX)->text(), List().GetItemText(2, 4));
    // The page names the interface and its address.
    const QString facts = Record(2).pInfo->m_entries[6].strValue;
    EXPECT_TRUE(facts.startsWith(QString::fromStdString(veth.Here()) + "\nEthernet\n169.254.213.1"))
        << facts.toStdString();
}

}  // namespace
}  // namespace kestrin
