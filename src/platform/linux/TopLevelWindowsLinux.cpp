#include "platform/TopLevelWindows.h"

#include "platform/WindowSnapshotter.h"

namespace kestrin::platform {

std::vector<TopLevelWindow> TopLevelWindows() {
    return WindowSnapshotter().Snapshot();
}

GuiResources GuiResourceCounts(std::uint32_t pid) {
    return WindowSnapshotter().ResourceCounts(pid);
}

}  // namespace kestrin::platform
