#pragma once

#include <QObject>

namespace kestrin {

// For measuring start-up from outside: with KESTRIN_REPORT_STARTUP set in the
// environment, prints "kestrin: first rows drawn" on standard error when a
// list first paints rows, then stops watching.
class StartupReport : public QObject {
    Q_OBJECT
public:
    // Watches only when the environment asks for it.
    static void InstallIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kestrin
