#include "MenuPath.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "ui/MenuBuilder.h"

namespace kestrin::test {
namespace {

QString Plain(QString text) {
    return text.remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
}

}  // namespace

bool RightClickAndChoose(QWidget* widget, QPoint at, const QStringList& path,
                         const std::function<void(QMenu*)>& inspect) {
    bool chosen = false;
    int level = 0;
    QMenu* previous = nullptr;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu == previous || level >= path.size())
            return;
        if (inspect)
            inspect(menu);
        for (QAction* action : menu->actions()) {
            if (Plain(action->text()) != path[level] || !action->isEnabled())
                continue;
            if (level + 1 < path.size() && action->menu()) {
                previous = menu;
                ++level;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Right);
                return;
            }
            if (level + 1 == path.size() && !action->menu()) {
                poll.stop();
                chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        poll.stop();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    poll.start();
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      widget->mapTo(window, at));
    // The menu may close a moment after the click that chose.
    (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000);
    return chosen;
}

QStringList CheckedEntries(const QMenu* menu) {
    QStringList checked;
    for (const QAction* action : menu->actions()) {
        if (action->isCheckable() && action->isChecked())
            checked << Plain(action->text());
    }
    return checked;
}

bool RightClickAndChooseCommand(QWidget* viewport, QPoint at, unsigned commandId,
                                QStringList* seen) {
    bool chosen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        if (seen) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    *seen << action->text() + (action->isEnabled() ? "" : " (off)");
            }
        }
        QAction* action = FindMenuAction(menu, commandId);
        if (!action || !action->isEnabled()) {
            menu->close();
            return;
        }
        chosen = true;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(action).center());
    });
    poll.start();
    QTest::mouseClick(viewport->window()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      viewport->mapTo(viewport->window(), at));
    return chosen;
}

}  // namespace kestrin::test
