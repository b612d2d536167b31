#include "platform/linux/SystemdStates.h"

#include "platform/Services.h"

namespace kestrin::platform::systemd {

int ServiceStateOf(std::string_view activeState, std::string_view freezerState) {
    if (freezerState == "frozen")
        return kServicePaused;
    if (freezerState == "freezing")
        return kServicePausePending;
    if (freezerState == "thawing")
        return kServiceContinuePending;
    if (activeState == "active" || activeState == "reloading")
        return kServiceRunning;
    if (activeState == "inactive" || activeState == "failed")
        return kServiceStopped;
    if (activeState == "activating")
        return kServiceStartPending;
    if (activeState == "deactivating")
        return kServiceStopPending;
    return kServiceStateOther;
}

int StartTypeOf(std::string_view unitFileState) {
    for (std::string_view automatic :
         {"enabled", "enabled-runtime", "linked", "linked-runtime", "alias", "generated"}) {
        if (unitFileState == automatic)
            return kServiceAutoStart;
    }
    for (std::string_view manual : {"disabled", "static", "indirect", "transient"}) {
        if (unitFileState == manual)
            return kServiceDemandStart;
    }
    if (unitFileState == "masked" || unitFileState == "masked-runtime" || unitFileState == "bad")
        return kServiceDisabled;
    return kServiceStartTypeUnknown;
}

}  // namespace kestrin::platform::systemd
