/*
 * Queues the program's events on a target's event queue. A null target is ignored, and Qt takes
 * ownership of each posted event.
 */
#include "ui/KestrinEvent.h"

#include <QCoreApplication>
#include <QTimerEvent>

namespace kestrin {

void PostKestrinEvent(QObject* target, KestrinEventType type, quintptr wParam) {
    if (target)
        QCoreApplication::postEvent(target, new KestrinEvent(type, wParam));
}

void PostRefreshTick(QObject* target) {
    if (target)
        QCoreApplication::postEvent(target, new QTimerEvent(0));
}

}  // namespace kestrin
