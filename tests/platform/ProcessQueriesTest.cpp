/*
 * Tests the process queries by pointing them at a FixtureTree. The tree is a folder laid out like
 * /proc, /etc and /run, and the queries take its Paths instead of the machine's. FakeProcess
 * writes a stat line for a PID with fields the tests set. Other files, such as cmdline, status,
 * cgroup, exe links and login.defs, are written raw. Each case therefore names the exact input a
 * query parses and the answer it should give, including broken, missing and odd entries.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeProcess.h"
#include "FixtureTree.h"
#include "platform/ProcessQueries.h"
#include "platform/SessionIdMap.h"

namespace kestrin::platform {
namespace {

using namespace std::string_literals;
using test::FakeProcess;
using test::FixtureTree;

// A kernel thread as the queries see it: the kernel-thread flag set in its stat, under the given
// parent.
FakeProcess KernelThread(std::uint32_t pid, std::uint32_t ppid) {
    FakeProcess fake;
    fake.pid = pid;
    fake.ppid = ppid;
    fake.comm = "kworker/0:1-events";
    fake.flags = FakeProcess::kKernelThread;
    return fake;
}

// A user process whose parent defaults to PID 1.
FakeProcess UserProcess(std::uint32_t pid, std::uint32_t ppid = 1) {
    FakeProcess fake;
    fake.pid = pid;
    fake.ppid = ppid;
    return fake;
}

// PID 1, the kernel-thread daemon 2 with the kernel threads 3 and 40, a user-mode
// helper 17 started by the daemon, and user processes 100 and 1000.
void WriteMachine(const FixtureTree& tree) {
    FakeProcess init = UserProcess(1, 0);
    init.WriteStat(tree);
    // PID 2 is a kernel thread with parent 0, so it is taken as the system process and stays
    // listed, while its kernel-thread children 3 and 40 are dropped.
    KernelThread(2, 0).WriteStat(tree);
    KernelThread(3, 2).WriteStat(tree);
    KernelThread(40, 2).WriteStat(tree);
    // 17 has the daemon as its parent but no kernel-thread flag, so it is listed like any user
    // process.
    UserProcess(17, 2).WriteStat(tree);
    UserProcess(100).WriteStat(tree);
    UserProcess(1000).WriteStat(tree);
    // self and sys are folders without numeric names, so the enumeration has to skip them.
    tree.MakeDir("proc/self");
    tree.MakeDir("proc/sys");
    tree.Write("proc/uptime", "1.0 1.0\n");
}

TEST(ProcessQueriesTest, EnumProcessesLeavesOutKernelThreads) {
    // The idle PID leads the sorted list; kernel threads 3 and 40 are absent.
    const std::vector<std::uint32_t> expected{kIdlePid, 1, 2, 17, 100, 1000};
    {
        FixtureTree tree;
        WriteMachine(tree);
        // The system process's children list names kernel threads and the helper alike; the result
        // must equal the one read without it.
        tree.Write("proc/2/task/2/children", "3 17 40 ");
        EXPECT_EQ(EnumProcesses(tree.Paths()), expected);
        EXPECT_EQ(SystemProcessId(tree.Paths()), 2u);
    }
    {
        FixtureTree tree;  // a kernel without the children list
        WriteMachine(tree);
        EXPECT_EQ(EnumProcesses(tree.Paths()), expected);
    }
}

TEST(ProcessQueriesTest, SystemProcessElsewhereOrHidden) {
    FixtureTree moved;
    UserProcess(1, 0).WriteStat(moved);
    UserProcess(2, 0).WriteStat(moved);  // not a kernel thread
    // 7 is the kernel thread with parent 0, so it becomes the system process and its kernel-thread
    // child 9 is hidden.
    KernelThread(7, 0).WriteStat(moved);
    KernelThread(9, 7).WriteStat(moved);
    EXPECT_EQ(SystemProcessId(moved.Paths()), 7u);
    EXPECT_EQ(EnumProcesses(moved.Paths()), (std::vector<std::uint32_t>{kIdlePid, 1, 2, 7}));

    FixtureTree container;
    UserProcess(1, 0).WriteStat(container);
    UserProcess(5).WriteStat(container);
    container.Write("proc/6/stat", "6 (broken");  // unreadable entries are still listed
    // With no kernel thread whose parent is 0 there is no system process.
    EXPECT_EQ(SystemProcessId(container.Paths()), std::nullopt);
    EXPECT_EQ(EnumProcesses(container.Paths()), (std::vector<std::uint32_t>{kIdlePid, 1, 5, 6}));

    FixtureTree empty;
    // An empty tree has nothing to list, which is reported as no result rather than as the idle
    // PID alone.
    EXPECT_EQ(EnumProcesses(empty.Paths()), std::nullopt);
}

TEST(ProcessQueriesTest, CaptionPrefersTheProgramNameThatMatchesTheKernelName) {
    const struct {
        std::string comm;
        std::string cmdline;
        std::string caption;
    } cases[] = {
        {"sleep",
         "/usr/bin/sleep\0"
         "30\0"s,
         "sleep"},
        {"gnome-terminal-", "/usr/libexec/gnome-terminal-server\0"s, "gnome-terminal-server"},
        {"bash", "-bash\0"s, "bash"},  // login shell
        {"Web Content", "/usr/lib/firefox/firefox\0-contentproc\0"s, "Web Content"},
        {"kworker/0:1", "", "kworker/0:1"},
        {"a) b", "", "a) b"},
        {"nginx", "nginx: worker process"s, "nginx"},  // title without a terminator
        {"sshd", "sshd: root@pts/0\0\0\0"s, "sshd"},
        {"python3", "python3\0/x.py\0"s, "python3"},
    };
    // A kernel name that begins the program's file name takes the full file name, so
    // gnome-terminal- becomes gnome-terminal-server, and a login shell's dash is dropped. A file
    // name that does not match keeps the kernel name, and so do no arguments or a title over them.
    // A name holding ") " is read whole.
    for (const auto& c : cases) {
        FixtureTree tree;
        FakeProcess fake = UserProcess(300);
        fake.comm = c.comm;
        fake.WriteStat(tree);
        tree.Write("proc/300/cmdline", c.cmdline);
        EXPECT_EQ(ProcessCaption(300, tree.Paths()), c.caption) << c.comm;
    }
    FixtureTree broken;
    broken.Write("proc/300/stat", "300 (sleep");
    broken.Write("proc/300/cmdline", "/usr/bin/sleep\0"s);
    // A stat line cut short gives an empty caption even with a readable cmdline, and so do a
    // missing PID and the idle PID.
    EXPECT_EQ(ProcessCaption(300, broken.Paths()), "");
    EXPECT_EQ(ProcessCaption(301, broken.Paths()), "");
    EXPECT_EQ(ProcessCaption(kIdlePid, broken.Paths()), "");
}

TEST(ProcessQueriesTest, CommandLineJoinsArgumentsAndQuotesBlanks) {
    const struct {
        std::string raw;
        std::string line;
    } cases[] = {
        {"/usr/bin/sleep\0"
         "30\0"s,
         "/usr/bin/sleep 30"},
        {"/bin/echo\0a b\0c\0"s, "/bin/echo \"a b\" c"},
        {"/bin/x\0tab\there\0"s, "/bin/x \"tab\there\""},
        {"/bin/x\0\0y\0"s, "/bin/x \"\" y"},
        {"", ""},
        {"\0\0"s, ""},
        // A program that wrote a title over its arguments: shown as written.
        {"nginx: worker process"s, "nginx: worker process"},
        {"sshd: root [priv]\0\0\0\0"s, "sshd: root [priv]"},
        {"/bin/x\0-\xff\xfe\0"s, "/bin/x -\xff\xfe"},
    };
    // Arguments are split at NUL and joined with spaces. One holding a space or tab, or an empty
    // one, is quoted. Trailing NULs are dropped, text without any NUL is kept as written, and
    // other bytes pass through unchanged.
    for (const auto& c : cases) {
        FixtureTree tree;
        tree.Write("proc/300/cmdline", c.raw);
        EXPECT_EQ(ProcessCommandLine(300, tree.Paths()), c.line) << c.line;
    }
    FixtureTree none;
    // No cmdline file gives an empty line.
    EXPECT_EQ(ProcessCommandLine(300, none.Paths()), "");
}

TEST(ProcessQueriesTest, LongCommandLineIsWhole) {
    std::string raw = "/usr/bin/tool\0"s;
    std::string expected = "/usr/bin/tool";
    for (int i = 0; i < 300; ++i) {
        const std::string argument = "--option-" + std::to_string(i) + "=" + std::string(40, 'v');
        raw += argument + '\0';
        expected += ' ' + argument;
    }
    raw += "last word"s + '\0';
    expected += " \"last word\"";
    // The raw text spans more than three 4096-byte pages, so the query must keep reading past the
    // first.
    ASSERT_GT(raw.size(), 3 * 4096u);
    FixtureTree tree;
    tree.Write("proc/300/cmdline", raw);
    EXPECT_EQ(ProcessCommandLine(300, tree.Paths()), expected);
}

TEST(ProcessQueriesTest, PriorityClassFromPolicyAndNice) {
    const struct {
        int policy;
        int nice;
        PriorityClass expected;
    } cases[] = {
        {0, 0, PriorityClass::Normal},       {0, -20, PriorityClass::High},
        {0, -11, PriorityClass::High},       {0, -10, PriorityClass::High},
        {0, -9, PriorityClass::AboveNormal}, {0, -1, PriorityClass::AboveNormal},
        {0, 1, PriorityClass::BelowNormal},  {0, 10, PriorityClass::BelowNormal},
        {0, 11, PriorityClass::Low},         {0, 19, PriorityClass::Low},
        {3, -5, PriorityClass::AboveNormal},  // batch
        {1, 0, PriorityClass::Realtime},     {2, 10, PriorityClass::Realtime},
        {6, 0, PriorityClass::Realtime},     {5, -15, PriorityClass::Low},  // idle policy
        {-1, -15, PriorityClass::High},  // a line without the policy field
    };
    // With policy 0 or 3, nice picks the class: -20 to -10 is High, -9 to -1 AboveNormal, 0
    // Normal, 1 to 10 BelowNormal and 11 to 19 Low. Policies 1, 2 and 6 are Realtime whatever the
    // nice, policy 5 is Low, and a line without the policy field (-1) falls back to nice.
    for (const auto& c : cases) {
        FixtureTree tree;
        FakeProcess fake = UserProcess(300);
        fake.policy = c.policy;
        fake.nice = c.nice;
        fake.WriteStat(tree);
        EXPECT_EQ(ProcessPriorityClass(300, tree.Paths()), c.expected) << c.policy << " " << c.nice;
    }
    FixtureTree broken;
    // A stat line that ends before the priority fields gives Unknown, as do a missing PID and the
    // idle PID.
    broken.Write("proc/300/stat", "300 (x) S 1 0 0");
    EXPECT_EQ(ProcessPriorityClass(300, broken.Paths()), PriorityClass::Unknown);
    EXPECT_EQ(ProcessPriorityClass(301, broken.Paths()), PriorityClass::Unknown);
    EXPECT_EQ(ProcessPriorityClass(kIdlePid, broken.Paths()), PriorityClass::Unknown);
}

TEST(ProcessQueriesTest, SessionFromControlGroups) {
    auto& map = SessionIdMap::Shared();
    const struct {
        std::string cgroup;
        std::uint32_t session;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/session-3.scope\n", 3},
        {"12:pids:/user.slice/user-1000.slice/session-c7.scope\n"
         "1:name=systemd:/user.slice/user-1000.slice/session-c7.scope\n0::/\n",
         map.NumberOf("c7")},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-x.scope\n", 5},
        {"0::/user.slice/user-1001.slice/user@1001.service/init.scope\n", 0},  // no record
        {"0::/user.slice/user-1002.slice/user@1002.service/init.scope\n", 0},  // no display
        {"0::/user.slice/user-1000.slice/user@abc.service\n", 0},
        {"0::/system.slice/ssh.service\n", 0},
        {"0::/session-.scope\n", 0},
        {"0::/\n", 0},
        {"garbage", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        FixtureTree tree;
        // User 1000 records display session 5; user 1002 has no DISPLAY line.
        tree.Write("run/systemd/users/1000", "NAME=alice\nSTATE=active\nDISPLAY=5\n");
        tree.Write("run/systemd/users/1002", "NAME=bob\nSTATE=lingering\n");
        tree.Write("proc/300/cgroup", c.cgroup);
        EXPECT_EQ(ProcessSessionId(300, tree.Paths()), c.session) << c.cgroup;
    }
    FixtureTree none;
    // No cgroup file gives 0.
    EXPECT_EQ(ProcessSessionId(300, none.Paths()), 0u);
}

TEST(ProcessQueriesTest, UserOfTheEffectiveUid) {
    FixtureTree tree;
    // Status Uid lines list the real, effective, saved and filesystem UIDs; the effective one is
    // used, so 300 is root even though its real UID is 1000.
    tree.Write("proc/300/status", "Name:\tsu\nUid:\t1000\t0\t0\t0\nGid:\t0\t0\t0\t0\n");
    tree.Write("proc/301/status", "Name:\tzombie\nState:\tZ (zombie)\n");
    tree.Write("proc/302/status", "Uid:\t1000\n");
    tree.Write("proc/303/status", "Uid:\t0\t4000000000\t0\t0\n");  // no passwd entry
    EXPECT_EQ(ProcessUid(300, tree.Paths()), 0u);
    EXPECT_EQ(ProcessUserName(300, tree.Paths()), "root");
    // A zombie's status here has no Uid line, so there is no UID and the name is empty.
    EXPECT_EQ(ProcessUid(301, tree.Paths()), std::nullopt);
    EXPECT_EQ(ProcessUserName(301, tree.Paths()), "");
    // A Uid line with a single field has no effective UID.
    EXPECT_EQ(ProcessUid(302, tree.Paths()), std::nullopt);
    // A UID without a passwd entry still comes back as a number, with an empty name.
    EXPECT_EQ(ProcessUid(303, tree.Paths()), 4000000000u);
    EXPECT_EQ(ProcessUserName(303, tree.Paths()), "");
    EXPECT_EQ(ProcessUserName(304, tree.Paths()), "");
    EXPECT_EQ(UserNameOfUid(0), "root");
}

TEST(ProcessQueriesTest, ImagePathAndItsFormat) {
    FixtureTree tree;
    tree.Write("bin/app32",
               "\x7f"
               "ELF\x01\x01\x01"s);
    tree.Write("bin/app64",
               "\x7f"
               "ELF\x02\x01\x01"s);
    tree.Write("bin/script", "#!/bin/sh\n");
    tree.Write("bin/tiny",
               "\x7f"
               "EL"s);
    // The parent of the proc folder is the tree's root, where bin/ was written, so the exe links
    // can point at those files by absolute path.
    const auto root = std::filesystem::path(tree.Paths().proc).parent_path().string();
    tree.Symlink(root + "/bin/app32", "proc/300/exe");
    tree.Symlink(root + "/bin/app64", "proc/301/exe");
    tree.Symlink(root + "/bin/script", "proc/302/exe");
    tree.Symlink(root + "/bin/tiny", "proc/303/exe");
    // A deleted image's link ends in " (deleted)", which the query strips.
    tree.Symlink("/usr/bin/gone (deleted)", "proc/304/exe");
    // A process folder without an exe link gives an empty path.
    tree.MakeDir("proc/305");

    EXPECT_EQ(ProcessImagePath(300, tree.Paths()), root + "/bin/app32");
    EXPECT_EQ(ProcessImagePath(304, tree.Paths()), "/usr/bin/gone");
    EXPECT_EQ(ProcessImagePath(305, tree.Paths()), "");
    EXPECT_EQ(ProcessImagePath(kIdlePid, tree.Paths()), "");

    // Only app32 is 32-bit; a 64-bit image, a script, a header cut short, a deleted image and a
    // missing link all report false.
    EXPECT_TRUE(ProcessIs32Bit(300, tree.Paths()));
    for (const std::uint32_t pid : {301u, 302u, 303u, 304u, 305u}) {
        EXPECT_FALSE(ProcessIs32Bit(pid, tree.Paths())) << pid;
    }
}

TEST(ProcessQueriesTest, ArgumentPathOnlyForAnAbsolutePathToAFile) {
    FixtureTree tree;
    tree.Write("usr/sbin/daemon",
               "\x7f"
               "ELF\x02"s);
    tree.MakeDir("usr/lib");
    const auto root = std::filesystem::path(tree.Paths().proc).parent_path().string();
    const std::string daemon = root + "/usr/sbin/daemon";
    const struct {
        std::uint32_t pid;
        std::string cmdline;
        std::string path;
    } cases[] = {
        {300, daemon + "\0--foreground\0"s, daemon},
        {301, daemon + "\0"s, daemon},
        {302, "daemon\0--foreground\0"s, ""},             // a bare name
        {303, "./usr/sbin/daemon\0"s, ""},                // relative
        {304, root + "/usr/sbin/gone\0"s, ""},            // no such file
        {305, root + "/usr/lib\0"s, ""},                  // a folder
        {306, daemon + " --foreground"s, ""},             // a title over the arguments
        {307, ""s, ""},                                   // a kernel-made process
        {308, "-" + daemon + "\0"s, ""},                  // a login shell's dash
        {309, "/" + std::string(5000, 'a') + "\0"s, ""},  // longer than any path
    };
    // Only the first argument counts, and only when it is an absolute path to an existing regular
    // file; cases 302 to 309 each break one of these conditions.
    for (const auto& t : cases) {
        // The one tree is reused, with each case writing its own PID's cmdline.
        tree.Write("proc/" + std::to_string(t.pid) + "/cmdline", t.cmdline);
        EXPECT_EQ(ProcessArgumentPath(t.pid, tree.Paths()), t.path) << t.pid;
    }
    // A PID with no cmdline and the idle PID both give empty paths.
    EXPECT_EQ(ProcessArgumentPath(310, tree.Paths()), "");  // gone
    EXPECT_EQ(ProcessArgumentPath(kIdlePid, tree.Paths()), "");
}

TEST(ProcessQueriesTest, DepFlagsFromPersonality) {
    const struct {
        const char* personality;
        std::optional<std::uint32_t> flags;
    } cases[] = {
        {"00000000\n", 1u}, {"00400000\n", 0u},     {"04400008\n", 0u},
        {"00000008\n", 1u}, {"zz\n", std::nullopt}, {"", std::nullopt},
    };
    // 00000000 and 00000008 give 1, a value with the 00400000 bit set gives 0, and text that does
    // not parse, empty text included, gives no value.
    for (const auto& c : cases) {
        FixtureTree tree;
        tree.Write("proc/300/personality", c.personality);
        EXPECT_EQ(ProcessDepFlags(300, tree.Paths()), c.flags) << c.personality;
    }
    FixtureTree none;
    // No personality file gives no value either.
    EXPECT_EQ(ProcessDepFlags(300, none.Paths()), std::nullopt);
}

TEST(ProcessQueriesTest, SystemAccounts) {
    const struct {
        const char* loginDefs;  // nullptr: no file
        std::uint32_t uid;
        bool system;
    } cases[] = {
        {nullptr, 0, true},
        {nullptr, 999, true},
        {nullptr, 1000, false},
        {nullptr, 65534, false},
        {"#UID_MIN 100\nUID_MIN\t\t\t 500\nUID_MAX 60000\n", 499, true},
        {"#UID_MIN 100\nUID_MIN\t\t\t 500\nUID_MAX 60000\n", 500, false},
        {"UID_MIN 500\n", 0, true},
        {"UID_MIN abc\n", 999, true},
        {"UID_MIN abc\n", 1000, false},
        {"SYS_UID_MIN 100\n", 999, true},
    };
    // Without login.defs the limit is 1000: UIDs below it are system accounts, so 999 is one while
    // 1000 and 65534 are not. A UID_MIN line sets the limit even with tabs and spaces before its
    // value, and a commented line is ignored. SYS_UID_MIN is not taken for UID_MIN, and a value
    // that does not parse leaves 1000.
    for (const auto& c : cases) {
        FixtureTree tree;
        if (c.loginDefs) {
            tree.Write("etc/login.defs", c.loginDefs);
        }
        EXPECT_EQ(IsSystemAccount(c.uid, tree.Paths()), c.system)
            << (c.loginDefs ? c.loginDefs : "none") << " " << c.uid;
    }
    EXPECT_EQ(SystemAccountName(), "root");
}

TEST(ProcessQueriesTest, SystemAccountRuleFollowsAnEditedFile) {
    FixtureTree tree;
    tree.Write("etc/login.defs", "UID_MIN 1000\n");
    EXPECT_TRUE(IsSystemAccount(600, tree.Paths()));
    // Rewriting the file changes the answer, so the rule is read again on each call rather than
    // kept from the first.
    tree.Write("etc/login.defs", "UID_MIN 500\n");
    EXPECT_FALSE(IsSystemAccount(600, tree.Paths()));
}

TEST(ProcessQueriesTest, ServiceHostIsTheCanonicalServiceManager) {
    FixtureTree tree;
    // An empty tree has no service manager, so the path is empty.
    EXPECT_EQ(ServiceHostPath(tree.Paths()), "");
    tree.Write("usr/lib/systemd/systemd", "");
    // The expected value is the file's canonical path, resolved through any links such as this
    // one.
    tree.Symlink("usr/lib", "lib");  // a merged /usr: /lib points into it
    const auto root = std::filesystem::path(tree.Paths().etc).parent_path();
    const auto real = std::filesystem::canonical(root / "usr/lib/systemd/systemd").string();
    EXPECT_EQ(ServiceHostPath(tree.Paths()), real);
}

}  // namespace
}  // namespace kestrin::platform
