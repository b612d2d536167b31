// Which process made a compositor's window, told from its app id: the names a process
// may have, the pairing of several windows with several processes, and the look-up on a
// fixture /proc tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeProcess.h"
#include "FixtureTree.h"
#include "platform/linux/wayland/ToplevelOwners.h"

namespace kestrin::platform {
namespace {

using test::FakeProcess;
using test::FixtureTree;

TEST(ToplevelOwnersTest, AnAppIdNamesItsProgramByItselfOrItsLastPart) {
    const struct {
        const char* appId;
        std::vector<std::string> names;
    } cases[] = {
        {"foot", {"foot"}},
        {"org.gnome.Nautilus", {"org.gnome.nautilus", "nautilus"}},
        {"XLogo", {"xlogo"}},
        {"trailing.", {"trailing."}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppIdNames(c.appId), c.names) << c.appId;
}

TEST(ToplevelOwnersTest, AProcessFitsByItsKernelNameImageOrFirstArgument) {
    const struct {
        const char* appId;
        const char* comm;
        const char* image;
        const char* argv0;
        bool fits;
    } cases[] = {
        {"foot", "foot", "foot", "foot", true},
        {"org.gnome.Nautilus", "nautilus", "", "", true},
        {"XLogo", "xlogo", "", "", true},
        {"firefox-esr", "Isolated Web Co", "firefox-esr", "firefox-esr", true},
        {"firefox-esr", "Isolated Web Co", "", "", false},
        // The kernel keeps 15 bytes of a name: a cut name fits the longer one.
        {"org.example.averyveryverylongname", "averyveryverylo", "", "", true},
        {"averyveryverylo", "averyveryverylo", "", "", true},
        {"averyveryverylon", "averyveryverylo", "", "", true},
        {"averyveryveryl", "averyveryverylo", "", "", false},
        {"python-app", "python3", "python3.11", "/usr/bin/python3", false},
        {"gedit", "sh", "dash", "gedit", true},
        {"", "sh", "dash", "", false},
        {"foot", "footclient", "footclient", "footclient", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessNameFits(AppIdNames(c.appId), c.comm, c.image, c.argv0), c.fits)
            << c.appId << " / " << c.comm;
    }
}

TEST(ToplevelOwnersTest, PairsEachWindowWithAProcessOfItsOwnWhereItCanTell) {
    // (pid, ppid, start)
    const OwnerCandidate older{10, 1, 100};
    const OwnerCandidate newer{20, 1, 200};
    const OwnerCandidate helper{30, 10, 300};     // started by `older`
    const OwnerCandidate fromShell{40, 55, 400};  // started from a shell in a terminal
    const struct {
        const char* what;
        std::vector<std::uint32_t> owners;
        std::vector<OwnerCandidate> candidates;
        std::vector<std::uint32_t> paired;
    } cases[] = {
        {"one window, one process", {0}, {older}, {10}},
        {"no process", {0, 0}, {}, {0, 0}},
        {"newest process without a window first", {0, 0}, {older, newer}, {20, 10}},
        {"a window keeps its process", {10, 0}, {older, newer}, {10, 20}},
        {"helpers make no windows", {0}, {older, helper}, {10}},
        {"one program, several windows", {0, 0, 0}, {older, helper}, {10, 10, 10}},
        {"every process has a window: a guess", {10, 20, 0}, {older, newer}, {10, 20, 0}},
        {"a terminal started from a terminal is its own", {0, 0}, {older, fromShell}, {40, 10}},
        {"a window of a process that is no candidate keeps it", {99, 0}, {older}, {99, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairWithProcesses(c.owners, c.candidates), c.paired) << c.what;
}

class ToplevelOwnersTreeTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kUser = 1000;

    // A process of `uid` whose image is <tree>/bin/<image>.
    void AddProcess(std::uint32_t pid, std::uint32_t ppid, std::uint64_t start,
                    const std::string& comm, const std::string& image, std::uint32_t uid = kUser) {
        FakeProcess process;
        process.pid = pid;
        process.ppid = ppid;
        process.comm = comm;
        process.startTicks = start;
        process.WriteStat(m_tree);
        const std::string dir = "proc/" + std::to_string(pid);
        const std::string id = std::to_string(uid);
        m_tree.Write(dir + "/status",
                     "Name:\t" + comm + "\nUid:\t" + id + "\t" + id + "\t" + id + "\t" + id + "\n");
        m_tree.Write("bin/" + image, "#!\n");
        const std::string imagePath = Bin() + image;
        m_tree.Symlink(imagePath, dir + "/exe");
        m_tree.Write(dir + "/cmdline", imagePath + std::string(1, '\0'));
    }

    // Where the fake images are.
    std::string Bin() const { return m_tree.Paths().proc + "/../bin/"; }

    std::vector<ToplevelOwner> Match(const std::vector<OwnerQuery>& windows) {
        ToplevelOwners owners(m_tree.Paths(), {}, kUser);
        return owners.Match(windows);
    }

    FixtureTree m_tree;
};

TEST_F(ToplevelOwnersTreeTest, FindsTheUsersProcessOfTheAppIdWithItsStartTime) {
    AddProcess(100, 1, 5000, "foot", "foot");
    AddProcess(200, 1, 9000, "foot", "foot", 0);  // root's: not a window of this compositor
    AddProcess(300, 100, 7000, "bash", "bash");
    const auto owners = Match({{1, "foot", "~", {}}, {2, "bash", "x", {}}, {3, "none", "", {}}});
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners[0].pid, 100u);
    EXPECT_GT(owners[0].startTime, 0u);
    EXPECT_EQ(owners[1].pid, 300u);
    EXPECT_EQ(owners[2].pid, 0u);
    // A window that has its process keeps it, whatever the look-up would find.
    const auto kept = Match({{1, "foot", "~", {4242, 17}}});
    EXPECT_EQ(kept[0].pid, 4242u);
    EXPECT_EQ(kept[0].startTime, 17u);
}

TEST_F(ToplevelOwnersTreeTest, AnAppIdNamingTheLauncherFindsTheProgramItStarts) {
    AddProcess(100, 1, 5000, "gte-main", "gte-main");
    AddProcess(200, 1, 6000, "viewer-bin", "viewer-bin");
    const std::string bin = Bin();
    m_tree.Write("xdgData/applications/org.example.TextEditor.desktop",
                 "[Desktop Entry]\nType=Application\nName=Text\nExec=" + bin + "gte-main %U\n");
    m_tree.Write("xdgData/applications/viewer.desktop",
                 "[Desktop Entry]\nType=Application\nName=View\nExec=" + bin +
                     "viewer-bin\nStartupWMClass=Picture-Window\n");
    const auto owners = Match({{1, "org.example.TextEditor", "", {}},
                               {2, "picture-window", "", {}},
                               {3, "org.example.Unknown", "", {}}});
    EXPECT_EQ(owners[0].pid, 100u);
    EXPECT_EQ(owners[1].pid, 200u);
    EXPECT_EQ(owners[2].pid, 0u);
}

}  // namespace
}  // namespace kestrin::platform
