#pragma once

#include <QObject>

namespace kestrin::platform {

// Catches the system's polite stop requests (on Linux SIGTERM, SIGINT and
// SIGHUP) from this moment on. Call it first thing in main: a request that
// arrives before a notifier exists waits for it instead of killing the
// program unsaved. Safe to call more than once.
void InstallTerminationHandlers();

// Turns the stop requests into a signal on the thread that created the
// notifier, so the program can close as if the user had closed its window.
// Installs the handlers if that has not been done. One instance at a time.
class TerminationNotifier : public QObject {
    Q_OBJECT
public:
    explicit TerminationNotifier(QObject* parent = nullptr);
    ~TerminationNotifier() override;

signals:
    void terminationRequested();

private:
    struct State;
    State* m_state = nullptr;
};

}  // namespace kestrin::platform
