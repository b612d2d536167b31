#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/TopLevelWindows.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {

// True for the program itself and for a process owning a visible, resizable
// top-level window.
bool IsAppProcess(std::uint32_t pid, std::uint32_t ownPid,
                  const std::vector<platform::TopLevelWindow>& windows);

// System accounts and the service manager are the system's own; apps next;
// everything else runs in the background.
ProcessType ClassifyProcess(bool systemAccount, const QString& imagePath,
                            const QString& serviceHostPath, bool isApp);

}  // namespace kestrin
