/*
 * Paints the page white and turns timer events with id 0 into an OnRefresh call followed by the
 * refreshed signal.
 */
#include "ui/CTabView.h"

#include <QTimerEvent>

namespace kestrin {

CTabView::CTabView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void CTabView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != 0)
        return QWidget::timerEvent(event);
    OnRefresh();
    emit refreshed();
}

}  // namespace kestrin
