#include "platform/linux/OpenerChain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/SessionBus.h"

namespace kestrin::platform {
namespace {

// An opener still running after this long has handed the target to a program
// (xdg-open may wait for the editor it started): that counts as opened.
constexpr int kPatienceMs = 8000;

// "gio open" names the command; a lone argument is the target itself.
QString Shown(const OpenCommand& command) {
    return command.arguments.size() < 2
               ? command.program
               : command.program + QLatin1Char(' ') + command.arguments.front();
}

QString LastLine(const QByteArray& output) {
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed()).left(300);
}

}  // namespace

OpenerChain::OpenerChain(std::vector<OpenCommand> commands, std::function<void(OpenOutcome)> done)
    : QObject(QCoreApplication::instance()),
      m_commands(std::move(commands)),
      m_done(std::move(done)) {
    // Found now: what is installed when the user asks is what gets tried.
    for (const OpenCommand& command : m_commands)
        m_paths << QStandardPaths::findExecutable(command.program);
    m_patience.setSingleShot(true);
    m_patience.setInterval(kPatienceMs);
    connect(&m_patience, &QTimer::timeout, this, [this] { Finish(true); });
    QMetaObject::invokeMethod(
        this, [this] { StartNext(); }, Qt::QueuedConnection);
}

void OpenerChain::StartNext() {
    if (m_next == m_commands.size()) {
        Finish(false);
        return;
    }
    const QString path = m_paths.at(static_cast<qsizetype>(m_next));
    const OpenCommand& command = m_commands[m_next++];
    if (path.isEmpty()) {
        m_outcome.tried << QStringLiteral("%1: not installed").arg(Shown(command));
        StartNext();
        return;
    }
    auto* process = new QProcess(this);
    m_running = process;
    process->setProgram(path);
    process->setArguments(command.arguments);
    process->setProcessEnvironment(LaunchEnvironment());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const QString shown = Shown(command);
    connect(
        process, &QProcess::errorOccurred, this, [this, process, shown](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart && process == m_running)
                Refused(
                    QStringLiteral("%1: could not start (%2)").arg(shown, process->errorString()));
        });
    connect(process, &QProcess::finished, this,
            [this, process, shown](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (process != m_running)
                    return;
                m_running = nullptr;
                if (status == QProcess::NormalExit && code == 0) {
                    Finish(true);
                    return;
                }
                const QString said = LastLine(process->readAllStandardError());
                QString how =
                    status == QProcess::NormalExit
                        ? QStringLiteral("%1: ended with exit code %2").arg(shown).arg(code)
                        : QStringLiteral("%1: crashed").arg(shown);
                if (!said.isEmpty())
                    how += QStringLiteral(" (%1)").arg(said);
                Refused(how);
            });
    process->start();
    m_patience.start();
}

void OpenerChain::Refused(const QString& how) {
    m_patience.stop();
    m_outcome.tried << how;
    StartNext();
}

void OpenerChain::Finish(bool opened) {
    if (!m_done)
        return;
    m_patience.stop();
    m_outcome.opened = opened;
    // A long-running opener is left to itself; its exit no longer matters.
    if (m_running) {
        m_running->setParent(nullptr);
        connect(m_running, &QProcess::finished, m_running, &QObject::deleteLater);
        m_running = nullptr;
    }
    auto done = std::exchange(m_done, nullptr);
    done(m_outcome);
    deleteLater();
}

}  // namespace kestrin::platform
