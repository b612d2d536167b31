#include "app/StartupReport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <cstdio>

namespace kestrin {

void StartupReport::InstallIfAsked() {
    if (qEnvironmentVariableIsSet("KESTRIN_REPORT_STARTUP"))
        qApp->installEventFilter(new StartupReport);  // removes itself when done
}

bool StartupReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint)
        return false;
    const auto* view = qobject_cast<const QAbstractItemView*>(watched->parent());
    if (!view || view->viewport() != watched || !view->model() || view->model()->rowCount() == 0) {
        return false;
    }
    // Printed just before the rows are painted: the paint itself follows at once.
    std::fputs("kestrin: first rows drawn\n", stderr);
    std::fflush(stderr);
    qApp->removeEventFilter(this);
    deleteLater();
    return false;
}

}  // namespace kestrin
