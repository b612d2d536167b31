#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/TopLevelWindows.h"

namespace kestrin {

using WindowList = std::vector<platform::TopLevelWindow>;

// What changes when a window to switch to or a resizable one appears, goes, is renamed,
// shown, hidden, restacked or found to belong to another process: per such window in stacking
// order its handle in hexadecimal, '@' and its PID, its title and {APP} when shown or
// {BKG} when hidden.
QString WindowFingerprint(const WindowList& windows);

// The process's shown windows the user can switch to, dialogs included, and its hidden
// resizable windows without parent or owner.
struct WindowCount {
    int visible = 0;
    int hidden = 0;
};
WindowCount CountMainWindows(const WindowList& windows, std::uint32_t pid);

// The windows a process row opens into, those the user can see and switch to: the shown
// ones of an app (group 1), every such window of a background process (group 3); in
// stacking order.
std::vector<const platform::TopLevelWindow*> RowWindows(const WindowList& windows,
                                                        std::uint32_t pid, std::uint8_t group);

// Whether a window of the process has left the window manager's ping unanswered.
bool HasUnansweredWindow(const WindowList& windows, std::uint32_t pid);

// A window's title, at most 259 characters; empty when the window is gone.
QString WindowTitle(const WindowList& windows, std::uint32_t handle);
QString WindowTitle(const platform::TopLevelWindow& window);

}  // namespace kestrin
