#pragma once

#include <QString>
#include <functional>

namespace kestrin::platform {

// Opens a document, folder or web address with the desktop's handler, never
// through a shell: xdg-open, else gio, else, for a local file or folder, the
// file manager's service on a known session bus. Returns why not when none of
// them is there. The handlers answer later: when every one refuses, `refused`
// is called on this thread with what each said.
QString OpenWithDesktop(const QString& target,
                        std::function<void(const QString& reason)> refused = {});

}  // namespace kestrin::platform
