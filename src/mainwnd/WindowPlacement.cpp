#include "mainwnd/WindowPlacement.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kestrin {
namespace {

// Everything here is 64-bit: the stored corners may be anywhere in 32 bits.
std::int64_t Overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Each side is below 2^32, so the product fits unsigned 64 bits.
std::uint64_t OverlapArea(const WindowRect& a, const WindowRect& b) {
    return static_cast<std::uint64_t>(Overlap(a.left, a.right, b.left, b.right)) *
           static_cast<std::uint64_t>(Overlap(a.top, a.bottom, b.top, b.bottom));
}

// Start and length of one side of the window inside [areaStart, areaEnd).
std::pair<std::int64_t, std::int64_t> FitSpan(std::int64_t start, std::int64_t length,
                                              std::int64_t areaStart, std::int64_t areaEnd) {
    const std::int64_t room = std::max<std::int64_t>(1, areaEnd - areaStart);
    length = std::clamp<std::int64_t>(length, 1, room);
    start = std::clamp(start, areaStart, areaStart + room - length);
    return {start, length};
}

}  // namespace

WindowRect FitWindowRect(const WindowRect& stored, const std::vector<WindowRect>& areas) {
    if (areas.empty()) {
        WindowRect rect = stored;
        if (rect.Width() <= 0 || rect.Height() <= 0)
            rect = {0, 0, 690, 590};
        return rect;
    }
    const WindowRect* area = &areas.front();
    std::uint64_t best = 0;
    for (const WindowRect& candidate : areas) {
        const std::uint64_t overlap = OverlapArea(stored, candidate);
        if (overlap > best) {
            best = overlap;
            area = &candidate;
        }
    }
    const auto [left, width] = FitSpan(stored.left, stored.Width(), area->left, area->right);
    const auto [top, height] = FitSpan(stored.top, stored.Height(), area->top, area->bottom);
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(left + width), static_cast<std::int32_t>(top + height)};
}

WindowRect RectToStore(const WindowRect& current, const WindowRect& stored, bool positionKnown) {
    if (positionKnown)
        return current;
    const auto Clamped = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {stored.left, stored.top, Clamped(stored.left + current.Width()),
            Clamped(stored.top + current.Height())};
}

}  // namespace kestrin
