#pragma once

#include <vector>

#include "settings/SettingsRecord.h"

namespace kestrin {

// Places a stored window rectangle inside the screens' available areas
// (primary first): on the area it overlaps most, else on the primary one,
// shrunk to fit and moved inside. Any stored values, INT_MIN to INT_MAX, give
// a rectangle of at least 1 x 1 within an area; with no area the rectangle
// is only made non-empty.
WindowRect FitWindowRect(const WindowRect& stored, const std::vector<WindowRect>& areas);

// The rectangle to store for a restored window whose area is `current`. A window
// system that does not tell where the window is reports a made-up position: the
// stored corner is kept then, and only the size is taken.
WindowRect RectToStore(const WindowRect& current, const WindowRect& stored, bool positionKnown);

}  // namespace kestrin
