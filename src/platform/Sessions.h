#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// What happened to a login session, numbered as the Users list's handler knows them.
enum SessionEvent : int {
    kConsoleConnect = 1,
    kConsoleDisconnect = 2,
    kRemoteConnect = 3,
    kRemoteDisconnect = 4,
    kSessionLogon = 5,
    kSessionLogoff = 6,
    kSessionLock = 7,
    kSessionUnlock = 8,
    // Its user signed off while some of its processes still run (a job left behind).
    kSessionSignedOff = 9,
};

// A login session of a user that is signed in: in the foreground of its seat or
// connected (active), or still running without (disconnected).
struct SessionInfo {
    std::string id;        // the login manager's own id ("3", "c1"); unique while it lives
    std::string userName;  // UTF-8
    bool active = true;
    bool locked = false;
    bool closing = false;  // signed off, its processes not all ended yet
    bool remote = false;
    std::string place;       // the terminal or display it runs on ("tty2", ":0"); may be ""
    std::string remoteHost;  // the client's host of a remote session; "" when local
};

enum class SessionAction { kLock, kTerminate };

// The login sessions of the machine, kept current. Signals arrive on the thread that
// created the source; nothing it does blocks that thread.
class SessionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionSource() override = default;

    // Starts reading; `listed` follows (again whenever the source of the sessions
    // comes or goes).
    virtual void Refresh() = 0;
    // Whether the sessions can be locked and ended from here.
    virtual bool CanControl() const = 0;
    // Asks the login manager to lock or end a session; `actionFinished` follows.
    virtual void Control(const QString& sessionId, SessionAction action) = 0;

signals:
    // Every signed-in session, in the manager's order; replaces what was known.
    void listed(const std::vector<kestrin::platform::SessionInfo>& sessions);
    // One session changed; `session` holds what is known of it now (for a logoff,
    // at least its id).
    void changed(int event, const kestrin::platform::SessionInfo& session);
    // `error` is empty when the manager did it, else the reason it did not.
    void actionFinished(const QString& sessionId, kestrin::platform::SessionAction action,
                        const QString& error);
};

// logind over the system bus where it answers, else the login records of utmp; it
// moves to logind when that appears later.
std::unique_ptr<SessionSource> CreateSessionSource(const SysPaths& paths = {});

}  // namespace kestrin::platform
