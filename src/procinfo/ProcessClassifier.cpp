#include "procinfo/ProcessClassifier.h"

#include <algorithm>

namespace kestrin {

bool InForegroundAppUnit(const platform::AppIdentity* appUnit) {
    return appUnit != nullptr && !appUnit->background;
}

bool IsAppProcess(std::uint32_t pid, std::uint32_t ownPid,
                  const std::vector<platform::TopLevelWindow>& windows,
                  const platform::AppIdentity* appUnit) {
    if (pid == ownPid || InForegroundAppUnit(appUnit))
        return true;
    return std::any_of(windows.begin(), windows.end(), [pid](const auto& window) {
        return window.visible && window.switchable && window.pid == pid;
    });
}

ProcessType ClassifyProcess(bool systemAccount, const QString& imagePath,
                            const QString& serviceHostPath, bool isApp) {
    if (systemAccount)
        return PT_WINDOWS;
    // Paths are case-sensitive here, unlike the name comparison of accounts.
    if (!serviceHostPath.isEmpty() && imagePath == serviceHostPath)
        return PT_WINDOWS;
    return isApp ? PT_APP : PT_BACKGROUND;
}

}  // namespace kestrin
