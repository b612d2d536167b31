#pragma once

#include <QProcessEnvironment>

namespace kestrin::platform {

// Without a known session bus address the D-Bus library starts a bus of its
// own on first use (and leaves it running after this process ends), and Qt
// asks the session bus at start-up. Call first thing in main, before any
// thread starts: when no address is known, this process's environment is
// made to say there is no session bus.
void PreventSessionBusAutolaunch();

// Whether a session bus address is known, so that connecting cannot launch one.
bool SessionBusKnown();

// The environment for programs this process starts: the one it was started
// with, without what PreventSessionBusAutolaunch added.
QProcessEnvironment LaunchEnvironment();

}  // namespace kestrin::platform
