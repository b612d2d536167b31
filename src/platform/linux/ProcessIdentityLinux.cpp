/*
 * Gives the calling process's own ID, as getpid reports it.
 */
#include <unistd.h>

#include "platform/ProcessIdentity.h"

namespace kestrin::platform {

std::uint32_t CurrentProcessId() {
    // getpid cannot fail and its ID is positive, so the cast keeps it.
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace kestrin::platform
