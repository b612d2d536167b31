#include "actions/EndTaskRun.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "actions/ActionTexts.h"
#include "platform/WindowControl.h"
#include "ui/PlainText.h"

namespace kestrin {

EndTaskRun::EndTaskRun(QWidget* owner, Target target, bool offerKill, int graceMs, Reporter report)
    : QObject(owner),
      m_owner(owner),
      m_target(std::move(target)),
      m_offerKill(offerKill),
      m_graceMs(graceMs),
      m_report(std::move(report)) {
    m_timer.setSingleShot(true);
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (m_target.process.HasExited())
            Finish();
    });
}

void EndTaskRun::Start() {
    bool asked = false;
    // Only windows that still belong to the process: a window id may have been handed on.
    const platform::WindowOwner owner{m_target.process.Pid(), m_target.process.StartTime()};
    for (const std::uint32_t window : m_target.windows)
        asked |= platform::ControlWindow(window, platform::WindowCommand::Close, owner);
    if (!asked) {
        SendTerminate();
        return;
    }
    connect(&m_timer, &QTimer::timeout, this, &EndTaskRun::AfterCloseRequests);
    m_timer.start(m_graceMs);
}

bool EndTaskRun::Done() const {
    if (m_target.process.HasExited())
        return true;
    return m_target.onlyWindow && !platform::WindowExists(*m_target.onlyWindow);
}

void EndTaskRun::AfterCloseRequests() {
    m_timer.disconnect(this);
    if (Done()) {
        Finish();
        return;
    }
    // It did not close in time: it may hang, or have asked the user something. The
    // polite signal is the next step, as for a process without windows.
    SendTerminate();
}

void EndTaskRun::SendTerminate() {
    const platform::ControlResult result =
        platform::SignalProcess(m_target.process, platform::EndSignal::Terminate);
    if (!result.Ok()) {
        if (m_report)
            m_report(result);
        Finish();
        return;
    }
    if (!m_offerKill) {
        Finish();
        return;
    }
    connect(&m_timer, &QTimer::timeout, this, &EndTaskRun::OfferKill);
    m_timer.start(m_graceMs);
}

void EndTaskRun::OfferKill() {
    m_timer.disconnect(this);
    if (m_target.process.HasExited() || !m_owner) {
        Finish();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                KillNowText(m_target.name), QMessageBox::NoButton, m_owner);
    box->setObjectName(QStringLiteral("killNowBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(KillNowDetails(m_graceMs / 1000));
    MakeTextsPlain(*box);  // it names the process, which names itself
    WidenMessageBox(*box);
    QPushButton* kill = box->addButton(QStringLiteral("Kill now"), QMessageBox::DestructiveRole);
    box->setEscapeButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    box->setDefaultButton(kill);
    connect(box, &QMessageBox::buttonClicked, this, [this, kill](QAbstractButton* button) {
        if (button == kill) {
            const platform::ControlResult result =
                platform::SignalProcess(m_target.process, platform::EndSignal::Kill);
            if (!result.Ok() && m_report)
                m_report(result);
        }
        Finish();
    });
    m_offer = box;
    m_watch.start();
    // Not modal: the lists go on while it waits, and it goes by itself if the process ends.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void EndTaskRun::Finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    m_watch.stop();
    if (m_offer) {
        m_offer->disconnect(this);
        m_offer->close();
    }
    emit finished();
    deleteLater();
}

}  // namespace kestrin
