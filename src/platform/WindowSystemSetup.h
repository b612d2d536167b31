#pragma once

namespace kestrin::platform {

// Tunes the toolkit for the session's window system; call before the toolkit
// starts. Where a Wayland compositor draws the window frames itself, the
// toolkit's own frames are switched off: asking whether it could draw them
// loads the whole graphics driver stack (some 30 MB private to this process)
// for frames that are never shown. Settings the user made in the environment
// stay as they are.
void PrepareWindowSystem();

}  // namespace kestrin::platform
