#pragma once

#include <QString>
#include <functional>

namespace kestrin::platform {

// Opens a document, folder or web address with the desktop's handler, never
// through a shell: xdg-open, else gio, else, for a local file or folder, the
// file manager's service on a known session bus. Returns an empty string when
// a handler took it, else why nothing could. The file manager answers later:
// when it refuses, `refused` is called on this thread with the reason.
QString OpenWithDesktop(const QString& target,
                        std::function<void(const QString& reason)> refused = {});

}  // namespace kestrin::platform
