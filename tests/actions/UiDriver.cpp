/*
 * Drives Qt widgets for tests from timers in the event loop, so they keep working while a modal
 * dialog or popup menu runs a nested loop. AnswerWhenShown polls every 20 ms for a visible
 * top-level widget with a given object name, records a message box's texts and clicks the named
 * button. ChooseFromMenu arms a single-shot step before sending a keyboard context-menu event, and
 * the step walks the menu path level by level while that send is still blocked.
 */
#include "UiDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace kestrin::test {
namespace {

// "&End" becomes "End", as the label reads on screen.
QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

}  // namespace

// The timer has no parent, so this struct owns it; deleting it also drops its connection.
Answered::~Answered() {
    delete timer;
}

QWidget* ShownTopLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

std::shared_ptr<Answered> AnswerWhenShown(const QString& name, const QString& button,
                                          std::function<void(QWidget*)> before) {
    auto answered = std::make_shared<Answered>();
    auto* timer = new QTimer;
    answered->timer = timer;
    timer->setInterval(20);
    // The lambda holds only a weak pointer, so it does not keep the answer alive; once the caller
    // drops the answer, the timer is deleted as well.
    const std::weak_ptr<Answered> weak = answered;
    QObject::connect(timer, &QTimer::timeout, [weak, timer, name, button, before] {
        const std::shared_ptr<Answered> answer = weak.lock();
        QWidget* widget = ShownTopLevel(name);
        if (!answer || !widget)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            answer->text = box->text();
            answer->informative = box->informativeText();
            answer->plainText = true;
            for (const char* label : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                // These are Qt's own label names; plainText stays true unless a label that is
                // found uses another format.
                if (const auto* shown = box->findChild<QLabel*>(QLatin1String(label)))
                    answer->plainText &= shown->textFormat() == Qt::PlainText;
            }
        }
        // `before` runs on each poll that finds the widget, until a button matches.
        if (before)
            before(widget);
        for (QAbstractButton* candidate : widget->findChildren<QAbstractButton*>()) {
            if (Plain(candidate->text()) == button && candidate->isVisible()) {
                // Stopped and marked done before the click, which may not return until the dialog
                // closes.
                timer->stop();
                answer->done = true;
                QTest::mouseClick(candidate, Qt::LeftButton);
                return;
            }
        }
    });
    timer->start();
    return answered;
}

bool ChooseFromMenu(QWidget* target, const QStringList& path,
                    std::function<void(QWidget* menu)> inspect) {
    bool chosen = false;
    int level = 0;
    QMenu* previous = nullptr;
    // Captures itself and the locals by reference, so each re-armed copy updates the same chosen,
    // level and previous that the function reads.
    std::function<void()> step = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Waits until a popup is open and, after a sub-menu step, until it is no longer the parent
        // menu just left.
        if (!menu || menu == previous) {
            QTimer::singleShot(20, step);
            return;
        }
        if (inspect)
            inspect(menu);
        for (QAction* action : menu->actions()) {
            if (Plain(action->text()) != path[level])
                continue;
            // A disabled match ends the walk as if the item were missing.
            if (!action->isEnabled())
                break;
            if (level + 1 < path.size() && action->menu()) {
                // Into the sub-menu, as the keyboard does it.
                previous = menu;
                ++level;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Right);
                QTimer::singleShot(20, step);
                return;
            }
            chosen = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
        // Not there: close every open menu so the caller goes on.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    };
    QTimer::singleShot(20, step);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    return chosen;
}

}  // namespace kestrin::test
