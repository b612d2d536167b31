#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/Launcher.h"

namespace kestrin::platform {

// Runs openers one after another until one takes the target. Openers report
// a failure only by their exit code (gio exits 2, xdg-open 3 or 4), so each
// is watched for a while instead of being started detached and forgotten.
class OpenerChain : public QObject {
public:
    OpenerChain(std::vector<OpenCommand> commands, std::function<void(OpenOutcome)> done);

private:
    void StartNext();
    void Refused(const QString& how);
    void Finish(bool opened);

    std::vector<OpenCommand> m_commands;
    QStringList m_paths;  // of each command's program; empty where not installed
    std::function<void(OpenOutcome)> m_done;
    std::size_t m_next = 0;
    QProcess* m_running = nullptr;
    QTimer m_patience;
    OpenOutcome m_outcome;
};

}  // namespace kestrin::platform
