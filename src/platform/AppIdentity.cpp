#include "platform/AppIdentity.h"

namespace kestrin::platform {

const DesktopEntry* FindAppEntry(const DesktopEntries& entries, const AppIdentity& identity) {
    if (const DesktopEntry* entry = entries.FindById(identity.appId))
        return entry;
    for (const std::string& id : identity.otherIds) {
        if (const DesktopEntry* entry = entries.FindById(id))
            return entry;
    }
    return nullptr;
}

}  // namespace kestrin::platform
