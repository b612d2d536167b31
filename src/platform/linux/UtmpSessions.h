#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sessions.h"
#include "platform/SysPaths.h"

namespace kestrin::platform {

// The sessions that the login records in utmp tell of: one per USER_PROCESS entry
// whose process still runs (a crashed login leaves its entry behind). `procRoot`
// empty skips that check.
std::vector<SessionInfo> ParseUtmp(std::string_view bytes, const std::string& procRoot);

// Sessions from <run>/utmp where no login manager answers. It reads the file again
// whenever it changes (or appears) and reports the difference as logons and logoffs;
// utmp knows nothing of locks.
class UtmpSessions : public QObject {
    Q_OBJECT
public:
    explicit UtmpSessions(SysPaths paths, QObject* parent = nullptr);

    // Reads the file (`listed` follows) and follows its changes until Stop.
    void Start();
    void Stop();
    bool IsRunning() const { return m_bRunning; }

signals:
    void listed(const std::vector<kestrin::platform::SessionInfo>& sessions);
    void changed(int event, const kestrin::platform::SessionInfo& session);

private:
    void OnChanged();
    std::vector<SessionInfo> Read() const;
    void Watch();

    SysPaths m_paths;
    std::string m_file;
    QFileSystemWatcher m_watcher;
    std::vector<SessionInfo> m_sessions;
    bool m_bRunning = false;
};

}  // namespace kestrin::platform
