#pragma once

#include <QObject>

namespace kestrin::platform {

// Turns the system's polite stop requests (on Linux SIGTERM and SIGINT) into
// a signal on the thread that created the notifier, so the program can close
// as if the user had closed its window. One instance at a time.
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
