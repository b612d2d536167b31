/*
 * A vertical bar that is dragged sideways; each move resizes the two panes so that they meet its
 * edges. A press records where in the bar the pointer grabbed it, each move puts the bar's left
 * edge so that this point stays under the pointer, and a release ends the drag.
 */
#include "performance/CVelSplitterCtrl.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace kestrin {

CVelSplitterCtrl::CVelSplitterCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pSplitter"));
    setCursor(Qt::SizeHorCursor);
    // paintEvent fills the whole rect, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVelSplitterCtrl::MoveTo(int x) {
    move(x, y());
    FollowPanes();
    update();
}

// The left pane ends where the bar starts and the right pane starts where it
// ends; both keep their other edges.
void CVelSplitterCtrl::FollowPanes() {
    if (m_pLeftPane) {
        const QRect left = m_pLeftPane->geometry();
        // With the left pane at x 3 and the bar at 220, the pane becomes 217 wide; a bar left of
        // the pane's start gives it width 0.
        m_pLeftPane->setGeometry(left.x(), left.y(), std::max(0, x() - left.x()), left.height());
    }
    if (m_pRightPane) {
        const QRect right = m_pRightPane->geometry();
        const int end = right.x() + right.width();
        const int start = x() + width();
        m_pRightPane->setGeometry(start, right.y(), std::max(0, end - start), right.height());
    }
}

void CVelSplitterCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_nGrabX = event->position().toPoint().x();
}

void CVelSplitterCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (m_nGrabX < 0 || !parentWidget())
        return;
    const QPoint inParent = mapToParent(event->position().toPoint());
    // With a grab at 5 and the pointer at parent x 300, the bar's left edge goes to 295. The
    // position is not limited, so the bar can be dragged past either pane.
    MoveTo(inParent.x() - m_nGrabX);
}

void CVelSplitterCtrl::mouseReleaseEvent(QMouseEvent*) {
    m_nGrabX = -1;
}

void CVelSplitterCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void CVelSplitterCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QColor grey(190, 190, 190);
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0.0, QColor(190, 190, 190, 0));
    fade.setColorAt(0.2, grey);
    fade.setColorAt(0.8, grey);
    fade.setColorAt(1.0, QColor(190, 190, 190, 0));
    // A single one-pixel line at x 3, fully grey between 20% and 80% of the height and fading to
    // transparent towards both ends.
    painter.fillRect(QRect(3, 0, 1, height()), fade);
}

}  // namespace kestrin
