#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include "platform/WindowDestroyWatcher.h"

namespace kestrin::platform {

// Sees every event of the toolkit's X connection before the toolkit does and
// passes each one on.
struct WindowDestroyWatcher::Filter : QAbstractNativeEventFilter {
    explicit Filter(WindowDestroyWatcher* owner) : owner(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        // Any client may send a made-up DestroyNotify (its type carries the sent-event
        // bit), and the toolkit would take it for its window's end: only the server's
        // own says a window is gone, so a made-up one goes no further.
        if (event->response_type & 0x80)
            return true;
        const auto* destroy = static_cast<const xcb_destroy_notify_event_t*>(message);
        // Handled after the toolkit has seen the event, outside its dispatch.
        const std::uint64_t window = destroy->window;
        QMetaObject::invokeMethod(
            owner, [owner = owner, window] { emit owner->windowDestroyed(window); },
            Qt::QueuedConnection);
        return false;
    }

    WindowDestroyWatcher* owner;
};

WindowDestroyWatcher::WindowDestroyWatcher(QObject* parent)
    : QObject(parent), m_filter(new Filter(this)) {
    if (auto* application = QCoreApplication::instance())
        application->installNativeEventFilter(m_filter);
}

WindowDestroyWatcher::~WindowDestroyWatcher() {
    if (auto* application = QCoreApplication::instance())
        application->removeNativeEventFilter(m_filter);
    delete m_filter;
}

}  // namespace kestrin::platform
