#pragma once

#include <QString>

namespace kestrin::platform {

// Shows a file selected in the user's file manager; when the file manager
// cannot select, opens the folder that holds it. The path travels as data,
// never through a shell. False when nothing could be shown.
bool ShowInFileManager(const QString& path);

}  // namespace kestrin::platform
