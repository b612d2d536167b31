#include "processes/ProcessWindows.h"

#include "procinfo/OutsideText.h"
#include "procinfo/ProcessRecord.h"

#include <algorithm>

namespace kestrin {
namespace {
constexpr qsizetype kMaxTitle = 259;
}

QString WindowFingerprint(const WindowList& windows) {
    QString fingerprint;
    for (const platform::TopLevelWindow& window : windows) {
        if (!window.resizable && !window.switchable)
            continue;
        fingerprint += QString::number(window.handle, 16);
        // A compositor's window may name its process only after it was first listed.
        fingerprint += QLatin1Char('@') + QString::number(window.pid);
        fingerprint += QString::fromStdString(window.title);
        fingerprint += window.visible ? QStringLiteral("{APP}") : QStringLiteral("{BKG}");
    }
    return fingerprint;
}

WindowCount CountMainWindows(const WindowList& windows, std::uint32_t pid) {
    WindowCount count;
    for (const platform::TopLevelWindow& window : windows) {
        if (window.pid != pid)
            continue;
        // Dialogs and other owned or fixed-size windows count as long as the user can
        // switch to them; hidden ones only as main windows.
        if (window.visible && window.switchable)
            ++count.visible;
        else if (!window.visible && window.resizable && !window.hasParentOrOwner)
            ++count.hidden;
    }
    return count;
}

std::vector<const platform::TopLevelWindow*> RowWindows(const WindowList& windows,
                                                        std::uint32_t pid, std::uint8_t group) {
    std::vector<const platform::TopLevelWindow*> found;
    for (const platform::TopLevelWindow& window : windows) {
        if (window.pid != pid || !window.switchable)
            continue;
        if ((group == PT_APP && window.visible) || group == PT_BACKGROUND) {
            found.push_back(&window);
        }
    }
    return found;
}

bool HasUnansweredWindow(const WindowList& windows, std::uint32_t pid) {
    return std::any_of(windows.begin(), windows.end(), [pid](const auto& window) {
        return window.notResponding && window.pid == pid;
    });
}

QString WindowTitle(const platform::TopLevelWindow& window) {
    return OutsideText(window.title).left(kMaxTitle);
}

QString WindowTitle(const WindowList& windows, std::uint32_t handle) {
    for (const platform::TopLevelWindow& window : windows) {
        if (window.handle == handle)
            return WindowTitle(window);
    }
    return {};
}

}  // namespace kestrin
