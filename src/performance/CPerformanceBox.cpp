#include "performance/CPerformanceBox.h"

#include <QTimerEvent>

#include "app/CKestrinApp.h"
#include "mainwnd/KestrinEvent.h"

namespace kestrin {

CPerformanceBox::CPerformanceBox(QWidget* parent) : QWidget(parent) {}

bool CPerformanceBox::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(UM_FIRST_PAINT)) {
        // Nothing needs setting up off the user-interface thread yet.
        KestrinApp().m_bPerfReady.store(1, std::memory_order_release);
        return true;
    }
    return QWidget::event(event);
}

void CPerformanceBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() != 0) return QWidget::timerEvent(event);
    emit refreshed();
}

}  // namespace kestrin
