#pragma once

#include <QEvent>
#include <QtGlobal>

class QObject;

namespace kestrin {

// The program's own notifications between threads, views and controls. The
// numbers lie in Qt's user range; receivers handle them in event().
enum KestrinEventType : int {
    UM_PROCESS_CREATED = 1124,
    UM_PROCESS_DELETED = 1125,
    UM_TOGGLE_EXPAND = 1126,
    UM_FIRST_PAINT = 1127,
    UM_PROCESS_LIST_READY = 1128,
    UM_PROCESS_SCAN_DONE = 1129,
    UM_TOGGLE_DETAILS = 1130,
};
static_assert(int{UM_PROCESS_CREATED} >= int{QEvent::User} &&
              int{UM_TOGGLE_DETAILS} <= int{QEvent::MaxUser});

class KestrinEvent : public QEvent {
public:
    explicit KestrinEvent(KestrinEventType type, quintptr wParam = 0)
        : QEvent(static_cast<QEvent::Type>(type)), m_wParam(wParam) {}
    quintptr WParam() const { return m_wParam; }

private:
    quintptr m_wParam;
};

// Posts one of the events above; safe from any thread.
void PostKestrinEvent(QObject* target, KestrinEventType type, quintptr wParam = 0);

// Posts a refresh tick (a timer event with id 0) to a view or panel.
void PostRefreshTick(QObject* target);

}  // namespace kestrin
