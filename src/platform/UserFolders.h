#pragma once

#include <QString>

namespace kestrin::platform {

// The folder for the user's per-program configuration: on Linux
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. Empty when
// the user has no home folder.
QString UserConfigFolder();

// Creates the folder and its missing parents, each readable by the user
// alone. True when it is a folder afterwards.
bool CreateUserFolder(const QString& path);

}  // namespace kestrin::platform
