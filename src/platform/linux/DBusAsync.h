#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <utility>

namespace kestrin::platform {

// Sends `message` without waiting. `handler(reply)` runs once the reply, an error or
// the timeout arrives: on `context`'s thread and only while `context` lives, or, with
// no context, whenever it arrives.
template <typename Handler>
void CallAsync(const QDBusConnection& bus, const QDBusMessage& message, int timeout,
               QObject* context, Handler&& handler) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context ? context : watcher,
                     [watcher, handler = std::forward<Handler>(handler)]() mutable {
                         watcher->deleteLater();
                         handler(watcher->reply());
                     });
}

}  // namespace kestrin::platform
