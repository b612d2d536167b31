#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::platform {

// Catches the system's polite stop requests (on Linux SIGTERM, SIGINT and
// SIGHUP) from this moment on. Call it first thing in main: a request that
// arrives before a notifier exists waits for it instead of killing the
// program unsaved. Safe to call more than once.
void InstallTerminationHandlers();

// What a stop request writes, and where, when the program has not ended a
// second after it: a frozen display can hold the event loop for ever. Any
// thread; the newest call wins, and empty bytes leave nothing to write (the
// program has saved on its own). The file is replaced as the settings are,
// never written through a link or parted from another name.
void SetLastSave(const std::string& path, std::vector<std::uint8_t> bytes);

// Turns the stop requests into a signal on the thread that created the
// notifier, so the program can close as if the user had closed its window.
// A program that has not ended a second after a request writes its last save
// and leaves, whatever its event loop is waiting for. Installs the handlers if
// that has not been done. One instance at a time.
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
