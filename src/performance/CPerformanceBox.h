#pragma once

#include <QWidget>

namespace kestrin {

// The performance panel: receives a tick whatever tab is shown, once its
// set-up has finished.
class CPerformanceBox : public QWidget {
    Q_OBJECT
public:
    explicit CPerformanceBox(QWidget* parent = nullptr);

signals:
    void refreshed();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
};

}  // namespace kestrin
