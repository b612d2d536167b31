/*
 * Tests desktop-entry support: parsing one desktop file for a locale, splitting Exec lines, and
 * the collection built from user and system application folders. The collection is checked for how
 * its ids override one another, which entry it picks for a running program image and command line,
 * and which programs it treats as interpreters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "platform/DesktopEntries.h"
#include "platform/linux/DesktopFile.h"

namespace kestrin::platform {
namespace {

// The fixture holds a comment line, localized names down to a modifier, blanks around '=', a "\s"
// escape, empty category items, and a later action group whose keys must not replace the main
// group's.
const char kViewer[] = R"(# a comment
[Desktop Entry]
Type=Application
Name=Image Viewer
Name[de]=Bildbetrachter
Name[de_AT@euro]=Bildanzeiger
Name[fr]=Visionneuse
Exec=viewer --new-window %F
Icon = viewer\sicon
Categories=Graphics;Viewer;;
NoDisplay=true

[Desktop Action New]
Name=Wrong
Exec=wrong
)";

TEST(DesktopFileTest, TakesTheNameOfTheBestMatchingLocale) {
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"de_DE.UTF-8", "Bildbetrachter"}, {"de_AT.UTF-8@euro", "Bildanzeiger"},
        {"de_AT.UTF-8", "Bildbetrachter"}, {"fr", "Visionneuse"},
        {"C.UTF-8", "Image Viewer"},       {"", "Image Viewer"},
        {"es_ES.UTF-8", "Image Viewer"},
    };
    for (const auto& c : cases) {
        const auto entry = desktop::ParseDesktopFile(kViewer, c.locale);
        ASSERT_TRUE(entry) << c.locale;
        EXPECT_EQ(entry->name, c.name) << c.locale;
    }
    const auto entry = desktop::ParseDesktopFile(kViewer, "de_DE.UTF-8");
    // Exec is kept raw with its field code; the Icon value is trimmed and "\s" becomes a space.
    EXPECT_EQ(entry->exec, "viewer --new-window %F");
    EXPECT_EQ(entry->icon, "viewer icon");
    // Empty items between and after the semicolons are dropped.
    EXPECT_EQ(entry->categories, (std::vector<std::string>{"Graphics", "Viewer"}));
    EXPECT_TRUE(entry->noDisplay);
}

TEST(DesktopFileTest, RejectsWhatIsNoApplication) {
    // A link, a hidden entry, a file without a "Desktop Entry" group, an empty text and bytes that
    // are not text all give no entry.
    const char* rejected[] = {
        "[Desktop Entry]\nType=Link\nName=Web\nURL=http://localhost/\n",
        "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n",
        "[Other Group]\nType=Application\nName=Elsewhere\nExec=x\n",
        "",
        "\xff\xfe\x00\x01[Desktop Entry\n=\n[[\n",
    };
    for (const char* text : rejected) {
        EXPECT_FALSE(desktop::ParseDesktopFile(text, "de")) << text;
    }
    // Type is required by the format, but old entries leave it out.
    EXPECT_TRUE(desktop::ParseDesktopFile("[Desktop Entry]\nName=Old\nExec=old\n", ""));
}

TEST(DesktopFileTest, SplitsExecLikeALauncher) {
    const struct {
        const char* exec;
        std::vector<std::string> arguments;
    } cases[] = {
        {"prog %U", {"prog", "%U"}},
        {"  spaced\t  out  ", {"spaced", "out"}},
        {R"("/opt/my app/run" --name "a \"quoted\" \\ word")",
         {"/opt/my app/run", "--name", R"(a "quoted" \ word)"}},
        {R"(prog "" x)", {"prog", "", "x"}},
        {R"(prog "unterminated quote)", {"prog", "unterminated quote"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::SplitExec(c.exec), c.arguments) << c.exec;
    }
}

class DesktopEntriesTest : public ::testing::Test {
protected:
    // m_tree is declared before m_root, so it is built first; m_root is the tree's root, one level
    // above its proc folder.
    DesktopEntriesTest() : m_root(std::filesystem::path(m_tree.Paths().proc).parent_path()) {
        for (const char* program : {"bin/viewer", "bin/clock", "bin/player", "bin/editor-real",
                                    "bin/python3.11", "share/tool.py", "share/script-app"}) {
            m_tree.Write(program, "#!/bin/sh\n");
        }
        // bin/viewer-link points at viewer, and bin/python3 at python3.11.
        m_tree.Symlink("viewer", "bin/viewer-link");
        m_tree.Symlink("python3.11", "bin/python3");
    }

    // A system entry named "<id>.desktop" with the given keys.
    void System(const std::string& id, const std::string& keys) const {
        m_tree.Write("xdgData/applications/" + id + ".desktop",
                     "[Desktop Entry]\nType=Application\n" + keys);
    }

    DesktopEntries Load(const std::string& locale = "") const {
        // The user folder comes before the system folder; bin is the only program folder searched.
        return DesktopEntries(DesktopEntrySources{
            {Path("home/applications"), Path("xdgData/applications")}, {Path("bin")}, locale});
    }

    std::string Path(const std::string& relative) const { return (m_root / relative).string(); }

    test::FixtureTree m_tree;
    std::filesystem::path m_root;
};

TEST_F(DesktopEntriesTest, UserEntriesHideSystemEntriesOfTheSameId) {
    m_tree.Write("home/applications/viewer.desktop",
                 "[Desktop Entry]\nType=Application\nName=Mine\nExec=viewer\n");
    // Hidden=true in the user folder is enough to remove the system editor, even without Exec.
    m_tree.Write("home/applications/editor.desktop", "[Desktop Entry]\nName=Editor\nHidden=true\n");
    System("viewer", "Name=Theirs\nExec=viewer\n");
    System("editor", "Name=Editor\nExec=editor-real\n");
    System("web", "Name=Web\nType=Link\n");
    // A subfolder's name becomes part of the id ("kde-tool.desktop"). The .txt file, the Link
    // entry and the unreadable file give no entries.
    m_tree.Write("xdgData/applications/kde/tool.desktop", "[Desktop Entry]\nName=Tool\n");
    m_tree.Write("xdgData/applications/readme.txt", "[Desktop Entry]\nName=Not an entry\n");
    // The explicit length keeps the bytes after the leading NUL.
    m_tree.Write("xdgData/applications/broken.desktop", std::string("\0\xff\n[\n", 5));

    const DesktopEntries entries = Load();
    std::vector<std::string> seen;
    for (const DesktopEntry& entry : entries.Entries()) {
        seen.push_back(entry.id + ":" + entry.name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"viewer.desktop:Mine", "kde-tool.desktop:Tool"}));
    EXPECT_EQ(entries.FindForImage(Path("bin/editor-real"), "editor-real"), nullptr)
        << "a hidden user entry deletes the system's";
}

TEST_F(DesktopEntriesTest, FindsTheEntryThatStartsTheImage) {
    // viewer-link resolves on the program path to bin/viewer, so the image bin/viewer matches.
    System("viewer", "Name=Viewer\nExec=viewer-link %F\n");
    // TryExec names the image even though Exec's program does not exist.
    System("editor",
           "Name=Editor\nTryExec=" + Path("bin/editor-real") + "\nExec=missing-wrapper\n");
    // env and its NAME=value words are skipped to reach the program.
    System("clock", "Name=Clock\nExec=env TZ=UTC LANG=C " + Path("bin/clock") + "\n");
    System("radio", "Name=Radio\nExec=player --radio\n");
    System("player", "Name=Player\nExec=player %U\n");
    System("python", "Name=Python\nExec=" + Path("bin/python3.11") + "\nNoDisplay=true\n");
    System("tool", "Name=Tool\nExec=python3 " + Path("share/tool.py") + " --gui\n");
    System("script-app", "Name=Script App\nExec=" + Path("share/script-app") + " %U\n");
    const DesktopEntries entries = Load();

    const std::string python = Path("bin/python3.11");
    const std::string tool = Path("share/tool.py");
    const struct {
        std::string image, commandLine;
        const char* name;  // nullptr: no entry
    } cases[] = {
        {Path("bin/viewer"), "viewer a.png", "Viewer"},  // through a symlink on the search path
        {Path("bin/viewer-link"), "viewer-link", "Viewer"},
        {Path("bin/editor-real"), "editor-real", "Editor"},
        {Path("bin/clock"), "clock", "Clock"},
        {Path("bin/player"), "player song.ogg", "Player"},
        {Path("bin/player"), "player --radio", "Radio"},
        {python, "python3 " + tool + " --gui", "Tool"},
        {python, "\"" + python + "\" \"" + tool + "\" --gui", "Tool"},
        {python, "python3 " + tool, "Python"},  // --gui missing
        {python, "python3 " + tool + "c --gui", "Python"},
        {python, "python3", "Python"},
        {Path("bin/python3"), "python3 " + Path("share/script-app") + " x.txt", "Script App"},
        {Path("bin/unknown"), "unknown", nullptr},
        {"", "", nullptr},
    };
    for (const auto& c : cases) {
        const DesktopEntry* entry = entries.FindForImage(c.image, c.commandLine);
        if (c.name == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.commandLine;
        } else {
            ASSERT_NE(entry, nullptr) << c.commandLine;
            EXPECT_EQ(entry->name, c.name) << c.commandLine;
        }
    }
}

TEST_F(DesktopEntriesTest, PrefersEntriesShownInMenus) {
    // All three start clock. The entry kept out of menus loses though its id sorts first, and of
    // the two shown the test expects b-shown's name.
    System("a-hidden", "Name=Helper\nExec=clock\nNoDisplay=true\n");
    System("b-shown", "Name=Clock\nExec=clock\n");
    System("c-shown", "Name=Second Clock\nExec=clock\n");
    const DesktopEntries entries = Load();
    const DesktopEntry* entry = entries.FindForImage(Path("bin/clock"), "clock");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "Clock");
}

TEST(DesktopEntriesInterpreterTest, KnowsInterpretersByName) {
    const struct {
        const char* path;
        bool interpreter;
    } cases[] = {
        {"/usr/bin/python3.11", true}, {"/usr/bin/perl5.36.0", true},
        {"/usr/bin/dash", true},       {"/usr/lib/jvm/java-17/bin/java", true},
        {"/usr/bin/vim", false},       {"/usr/bin/bash-completion", false},
        {"/usr/bin/x11", false},       {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntries::IsInterpreter(c.path), c.interpreter) << c.path;
    }
}

TEST(DesktopEntriesSessionTest, SearchesTheUsersFolderBeforeTheSystems) {
    test::FixtureTree tree;
    const DesktopEntrySources sources = SessionDesktopEntrySources(tree.Paths());
    ASSERT_FALSE(sources.applicationDirs.empty());
    // The fixture's XDG data folder is the last entry in the list of application folders.
    EXPECT_EQ(sources.applicationDirs.back(), tree.Paths().xdgData + "/applications");
    EXPECT_FALSE(sources.programDirs.empty());
}

}  // namespace
}  // namespace kestrin::platform
