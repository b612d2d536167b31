#pragma once

#include <QString>
#include <functional>

namespace kestrin::platform {

// Shows a file selected in the user's file manager; when the file manager
// cannot select, opens the folder that holds it. The path travels as data,
// never through a shell. False when there is nothing to show; when every way
// of showing it refuses, `refused` is called later on this thread with why.
bool ShowInFileManager(const QString& path,
                       std::function<void(const QString& reason)> refused = {});

}  // namespace kestrin::platform
