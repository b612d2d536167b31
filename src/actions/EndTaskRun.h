#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ProcessControl.h"

class QMessageBox;
class QWidget;

namespace kestrin {

// One "End task" after the user confirmed it: the process's windows are asked to close
// as a window manager would; whatever is still running after the grace period is sent
// the polite end signal; where wanted, a process that has not ended a grace period after
// that is offered to "Kill now". Never kills on its own. Deletes itself when done.
class EndTaskRun : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const platform::ControlResult&)>;

    struct Target {
        platform::ProcessHandle process;
        QString name;
        std::vector<std::uint32_t> windows;  // asked to close first
        // Set when only this window is to go: the run is over once it has closed.
        std::optional<std::uint32_t> onlyWindow;
    };

    EndTaskRun(QWidget* owner, Target target, bool offerKill, int graceMs, Reporter report);

    void Start();

signals:
    void finished();

private:
    bool Done() const;
    void AfterCloseRequests();
    void SendTerminate();
    void OfferKill();
    void Finish();

    QPointer<QWidget> m_owner;
    Target m_target;
    bool m_offerKill;
    int m_graceMs;
    Reporter m_report;
    QTimer m_timer;
    QTimer m_watch;  // closes the offer once the process ends by itself
    QPointer<QMessageBox> m_offer;
    bool m_finished = false;
};

}  // namespace kestrin
