/*
 * Helpers that put systemd job outcomes into words for the user: a verb for each action, a phrase
 * for each job result, and a test for whether polkit refused a call. They also fetch a unit's last
 * journal line without blocking. That fetch runs journalctl as a child process of the given owner
 * and hands the line, or an empty string, to the callback once it exits, fails to start or is
 * killed after a time limit.
 */
#include "platform/linux/SystemdJobs.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace kestrin::platform::systemd {

namespace {

// Milliseconds journalctl may run before it is killed.
constexpr int kJournalTimeout = 2000;

}  // namespace

QString ActionVerb(ServiceAction action) {
    switch (action) {
        case ServiceAction::kStart:
            return QStringLiteral("Starting");
        case ServiceAction::kStop:
            return QStringLiteral("Stopping");
        case ServiceAction::kRestart:
            return QStringLiteral("Restarting");
    }
    // Reached only for a value outside the enum's three cases.
    return {};
}

// polkit said no, or would have had to ask.
bool IsRefusal(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    // Only error replies count; a normal reply with any name is never a refusal.
    return reply.type() == QDBusMessage::ErrorMessage &&
           (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
            name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
            name.startsWith(QLatin1String("org.freedesktop.PolicyKit1.Error")));
}

QString ResultText(const QString& result) {
    if (result == QLatin1String("failed"))
        return QStringLiteral("the service reported an error");
    if (result == QLatin1String("timeout"))
        return QStringLiteral("it did not finish in time");
    if (result == QLatin1String("canceled"))
        return QStringLiteral("the job was canceled");
    if (result == QLatin1String("dependency"))
        return QStringLiteral("a unit it depends on failed");
    if (result == QLatin1String("skipped"))
        return QStringLiteral("a condition of the service was not met");
    // An unknown result is quoted as it came, so no outcome is left without words.
    return QStringLiteral("the job ended with \"%1\"").arg(result);
}

void LastJournalLine(QObject* owner, const QString& unit,
                     std::function<void(const QString&)> done) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("journalctl"));
    // Without journalctl the callback runs before this function returns, not later from the event
    // loop.
    if (program.isEmpty()) {
        done(QString());
        return;
    }
    // Parented to owner, so the process object goes with the owner even if it never finishes.
    auto* process = new QProcess(owner);
    // Also fires after the timer's kill, with whatever output was read by then; the last non-empty
    // line, trimmed, is passed on.
    QObject::connect(process, &QProcess::finished, owner, [process, done] {
        const QStringList lines = QString::fromUtf8(process->readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        process->deleteLater();
        done(lines.isEmpty() ? QString() : lines.last().trimmed());
    });
    QObject::connect(process, &QProcess::errorOccurred, owner,
                     [process, done](QProcess::ProcessError error) {
                         // Errors other than a failed start are followed by finished, which calls
                         // done, so returning here keeps done from being called twice.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         done(QString());
                     });
    // The timer's context is the process, so no kill is attempted once the process object has been
    // deleted.
    QTimer::singleShot(kJournalTimeout, process, [process] { process->kill(); });
    // A null stdin keeps journalctl from waiting on input it will never get.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(program, {QStringLiteral("--unit=") + unit, QStringLiteral("--lines=1"),
                             QStringLiteral("--output=cat"), QStringLiteral("--no-pager"),
                             QStringLiteral("--quiet")});
}

}  // namespace kestrin::platform::systemd
