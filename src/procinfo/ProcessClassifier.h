#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/AppIdentity.h"
#include "platform/TopLevelWindows.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {

// A process the desktop started as an application: it runs in an application unit
// that is not an autostarted or D-Bus activated one.
bool InForegroundAppUnit(const platform::AppIdentity* appUnit);

// True for the program itself, for a process of a foreground application unit, and for
// a process owning a shown window the user can switch to (dialogs and windows of fixed
// size or with an owner among them).
bool IsAppProcess(std::uint32_t pid, std::uint32_t ownPid,
                  const std::vector<platform::TopLevelWindow>& windows,
                  const platform::AppIdentity* appUnit = nullptr);

// System accounts and the service manager are the system's own; apps next;
// everything else runs in the background.
ProcessType ClassifyProcess(bool systemAccount, const QString& imagePath,
                            const QString& serviceHostPath, bool isApp);

}  // namespace kestrin
