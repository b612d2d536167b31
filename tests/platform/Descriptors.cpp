/*
 * Test helpers for process descriptors. `ScarceDescriptors` lowers only the soft open-file limit
 * while it lives and restores the saved value afterwards. `PidfdsOf` counts the test program's
 * open descriptors whose fdinfo names a given process.
 */
#include "Descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace kestrin::platform::test {

ScarceDescriptors::ScarceDescriptors() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    m_saved = limit.rlim_cur;
    // Only the soft limit drops to 256; the hard limit is written back unchanged.
    limit.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

ScarceDescriptors::~ScarceDescriptors() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = m_saved;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int PidfdsOf(std::uint32_t pid) {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fdinfo");
    // -1 means the count could not be taken, unlike 0, which means none found.
    if (!dir)
        return -1;
    const std::string wanted = "Pid:\t" + std::to_string(pid);
    while (const dirent* entry = ::readdir(dir)) {
        // Skips "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        // A process descriptor's information names its process.
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        std::string line;
        while (std::getline(info, line)) {
            if (line == wanted) {
                ++count;
                // Each descriptor counts once, even if its information named the process twice.
                break;
            }
        }
    }
    ::closedir(dir);
    return count;
}

}  // namespace kestrin::platform::test
