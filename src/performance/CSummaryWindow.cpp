/*
 * Lends a widget to a frameless top-level window and gives it back afterwards. Show builds the
 * window, places it at the hidden window's top-left (kept inside that screen's available area),
 * shows and activates it, and only then hides the other window. The constructor records the
 * content's parent, geometry and visibility before reparenting it. It also filters the content and
 * each of its children, so double-clicks, Escape and drags on them reach the window. Escape,
 * double-click, close and destruction all end in GiveBack, which the m_bReturned flag lets run
 * just once.
 */
#include "performance/CSummaryWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace kestrin {
namespace {

constexpr int kBorder = 1;

}  // namespace

CSummaryWindow* CSummaryWindow::Show(QWidget* content, QWidget* hidden, QSize size) {
    auto* window = new CSummaryWindow(content, hidden);
    window->resize(size);
    // Where the hidden window's top-left was, kept on its screen.
    if (hidden) {
        const QRect frame = hidden->frameGeometry();
        QPoint at = frame.topLeft();
        if (const QScreen* screen = hidden->screen()) {
            const QRect area = screen->availableGeometry();
            // The upper bound is raised to at least the lower one because std::clamp needs hi >=
            // lo; a window wider than the screen then sits at its left edge. With an area from 0
            // to 1919 and a width of 300, x is clamped into 0..1619.
            at.setX(std::clamp(at.x(), area.left(),
                               std::max(area.left(), area.right() - size.width())));
            at.setY(std::clamp(at.y(), area.top(),
                               std::max(area.top(), area.bottom() - size.height())));
        }
        window->move(at);
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (hidden)
        hidden->hide();
    return window;
}

CSummaryWindow::CSummaryWindow(QWidget* content, QWidget* hidden)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_content(content),
      m_home(content ? content->parentWidget() : nullptr),
      m_homeGeometry(content ? content->geometry() : QRect()),
      m_bWasHidden(content ? content->isHidden() : true),
      m_hidden(hidden) {
    // Closing deletes the window, so the pointer Show returned must not be used after the summary
    // ends.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(hidden ? hidden->windowTitle() : QString());
    setWindowIcon(hidden ? hidden->windowIcon() : QIcon());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(80, 60);
    if (m_content) {
        // Reparenting hides a widget in Qt, so it has to be shown again here.
        m_content->setParent(this);
        m_content->installEventFilter(this);
        m_content->show();
        // Its own children (the rows of a list) take the clicks.
        for (QWidget* child : m_content->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    FitContent();
}

CSummaryWindow::~CSummaryWindow() {
    // The content is reparented away here, before the QWidget base deletes this window's children,
    // so the borrowed widget is not destroyed with the window.
    GiveBack();
}

void CSummaryWindow::Return() {
    // closeEvent calls Return again while closing, and GiveBack then returns false, so close is
    // not reentered.
    if (GiveBack())
        close();
}

bool CSummaryWindow::GiveBack() {
    if (m_bReturned)
        return false;
    m_bReturned = true;
    if (m_content) {
        m_content->removeEventFilter(this);
        for (QWidget* child : m_content->findChildren<QWidget*>())
            child->removeEventFilter(this);
        m_content->setParent(m_home);
        m_content->setGeometry(m_homeGeometry);
        // The content gets back the visibility it had before it was borrowed, not simply shown.
        m_content->setVisible(!m_bWasHidden);
    }
    if (m_hidden) {
        m_hidden->show();
        m_hidden->raise();
        m_hidden->activateWindow();
    }
    emit returned();
    return true;
}

bool CSummaryWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Queued, so the content is not reparented and its filter is not removed while its own
            // event is still being delivered.
            QMetaObject::invokeMethod(this, &CSummaryWindow::Return, Qt::QueuedConnection);
            return true;
        case QEvent::MouseButtonRelease:
            m_bDragging = false;
            m_dragStart = {};
            // Release is not consumed, so the content still sees complete clicks.
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
            // Presses and moves also go on to the content, so a row can be clicked on the same
            // press that may start a drag.
            Drag(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                QMetaObject::invokeMethod(this, &CSummaryWindow::Return, Qt::QueuedConnection);
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CSummaryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Return();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CSummaryWindow::mouseDoubleClickEvent(QMouseEvent*) {
    Return();
}

void CSummaryWindow::mousePressEvent(QMouseEvent* event) {
    Drag(event);
}

void CSummaryWindow::mouseMoveEvent(QMouseEvent* event) {
    Drag(event);
}

// Moved by hand rather than by the window manager, which would take the pointer and
// with it the second click of a double-click.
void CSummaryWindow::Drag(QMouseEvent* event) {
    const QPoint at = event->globalPosition().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        if (event->button() == Qt::LeftButton) {
            m_bDragging = false;
            // The press only records where the pointer and the window were; a null m_dragStart
            // means no left press has been recorded since the last release.
            m_dragStart = at;
            m_windowStart = pos();
        }
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || m_dragStart.isNull())
        return;
    // Small moves are ignored until the pointer passes the drag distance once, so a plain click
    // does not nudge the window. Press at (100,100) with the window at (500,300), move to
    // (110,104) with a distance of 10: the Manhattan length 14 starts the drag and the window goes
    // to (510,304).
    if (!m_bDragging && (at - m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return;
    m_bDragging = true;
    move(m_windowStart + (at - m_dragStart));
}

void CSummaryWindow::resizeEvent(QResizeEvent*) {
    FitContent();
}

void CSummaryWindow::paintEvent(QPaintEvent*) {
    // A hairline frame stands in for the border the window goes without.
    QPainter painter(this);
    painter.setPen(QColor(170, 170, 170));
    // The rect shrinks by one on the right and bottom because a one-pixel pen at the right and
    // bottom edges would draw one pixel outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CSummaryWindow::closeEvent(QCloseEvent* event) {
    Return();
    event->accept();
}

void CSummaryWindow::FitContent() {
    // Once the content has gone back, a late resize must not move it in its home. The inset is the
    // 1-pixel border plus 3 pixels, so a 200x100 window puts the content at (4,4) with a size of
    // 192x92.
    if (m_content && !m_bReturned)
        m_content->setGeometry(
            rect().adjusted(kBorder + 3, kBorder + 3, -kBorder - 3, -kBorder - 3));
}

}  // namespace kestrin
