/*
 * Tests the window helpers behind the process list. WindowFingerprint turns a window list into a
 * string that changes when anything shown about those windows changes. CountMainWindows splits one
 * process's windows into shown and hidden counts. RowWindows lists the windows an app row opens
 * into. WindowTitle looks up a title by handle or caps a long one.
 */
#include <gtest/gtest.h>

#include "processes/ProcessWindows.h"

namespace kestrin {
namespace {

// A shown window is one to switch to unless said otherwise; a hidden one never is.
platform::TopLevelWindow Window(std::uint32_t handle, std::uint32_t pid, std::string title,
                                bool visible, bool resizable, bool owned = false,
                                bool helper = false) {
    return {handle, pid, std::move(title), visible, resizable, owned, visible && !helper, {}};
}

TEST(ProcessWindowsTest, FingerprintFollowsWindowsToSwitchToAndResizableOnes) {
    const WindowList windows = {Window(0xA01, 7, "Notes", true, true),
                                Window(0xB02, 7, "About", true, false),
                                Window(0x1C, 9, "Hidden", false, true),
                                Window(0xD3, 7, "Tooltip", true, false, false, true)};
    // Each kept window adds its handle in lowercase hex, "@", its pid, its title and {APP} if it
    // can be switched to, else {BKG}. The hidden but resizable window stays in. The tooltip,
    // neither switchable nor resizable, is left out.
    EXPECT_EQ(WindowFingerprint(windows), "a01@7Notes{APP}b02@7About{APP}1c@9Hidden{BKG}");
    // An empty list gives an empty fingerprint.
    EXPECT_EQ(WindowFingerprint({}), "");

    // Renaming, hiding, restacking and another owner each change it.
    auto renamed = windows;
    renamed[0].title = "Notes*";
    auto hidden = windows;
    hidden[0].visible = false;
    const WindowList restacked = {windows[2], windows[1], windows[0]};
    auto owned = windows;
    owned[2].pid = 0;  // a compositor's window before its process was found
    // Each variant differs from the original in one way only.
    for (const WindowList& changed : {renamed, hidden, restacked, owned}) {
        EXPECT_NE(WindowFingerprint(changed), WindowFingerprint(windows));
    }
    auto dialogRenamed = windows;
    dialogRenamed[1].title = "About 2";
    EXPECT_NE(WindowFingerprint(dialogRenamed), WindowFingerprint(windows));
    auto helperRenamed = windows;
    helperRenamed[3].title = "Tooltip 2";
    // The tooltip is not in the fingerprint, so renaming it changes nothing.
    EXPECT_EQ(WindowFingerprint(helperRenamed), WindowFingerprint(windows));
}

TEST(ProcessWindowsTest, CountsAndRowWindowsOfAProcess) {
    const WindowList windows = {
        Window(1, 7, "Main", true, true),    Window(2, 7, "Dialog", true, true, true),
        Window(3, 7, "Fixed", true, false),  Window(4, 7, "Second", true, true),
        Window(5, 7, "Hidden", false, true), Window(6, 8, "Other", true, true),
        Window(7, 0, "Unknown", true, true), Window(8, 7, "Popup", true, false, false, true),
    };
    const WindowCount count = CountMainWindows(windows, 7);
    EXPECT_EQ(count.visible, 4) << "dialogs, owned and fixed windows count; the popup not";
    EXPECT_EQ(count.hidden, 1);
    // A pid with no windows counts zero.
    EXPECT_EQ(CountMainWindows(windows, 99).visible, 0);
    // An app row opens into as many window rows as it counts.
    EXPECT_EQ(static_cast<std::size_t>(count.visible), RowWindows(windows, 7, 1).size());

    const auto handles = [](const std::vector<const platform::TopLevelWindow*>& found) {
        std::vector<std::uint32_t> list;
        for (const auto* window : found)
            list.push_back(window->handle);
        return list;
    };
    // Only windows the user can switch to: never the hidden one or the popup.
    EXPECT_EQ(handles(RowWindows(windows, 7, 1)), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // Passing 3 gives the same four windows as passing 1, but passing 5, the hidden window's
    // handle, gives none.
    EXPECT_EQ(handles(RowWindows(windows, 7, 3)), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(RowWindows(windows, 7, 5).empty());

    EXPECT_EQ(WindowTitle(windows, 4), "Second");
    EXPECT_EQ(WindowTitle(windows, 42), "") << "a window that is gone";
    const auto longTitle = Window(9, 7, std::string(400, 'x'), true, true);
    // A 400-character title comes back cut to 259 characters.
    EXPECT_EQ(WindowTitle(longTitle).size(), 259);
}

}  // namespace
}  // namespace kestrin
