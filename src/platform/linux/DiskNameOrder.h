#pragma once

#include <string_view>

namespace kestrin::platform {

// Order of kernel disk names that numbers the disks: digit runs compare as
// numbers (nvme2n1 < nvme10n1) and the letter suffix of sd/vd/hd/xvd names
// counts like the kernel assigns it (sdz < sdaa).
bool DiskNameLess(std::string_view a, std::string_view b);

}  // namespace kestrin::platform
