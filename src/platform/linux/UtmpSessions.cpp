#include "platform/linux/UtmpSessions.h"

#include <utmpx.h>

#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

// A fixed-size field of the record, which need not end in a zero.
template <std::size_t N>
std::string Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

bool ProcessRuns(const std::string& procRoot, pid_t pid) {
    if (procRoot.empty())
        return true;
    if (pid <= 0)
        return false;
    return QFileInfo::exists(QString::fromStdString(procRoot + "/" + std::to_string(pid)));
}

}  // namespace

std::vector<SessionInfo> ParseUtmp(std::string_view bytes, const std::string& procRoot) {
    std::vector<SessionInfo> sessions;
    const std::size_t size = sizeof(struct utmpx);
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
        struct utmpx entry;
        std::memcpy(&entry, bytes.data() + at, size);
        if (entry.ut_type != USER_PROCESS || entry.ut_user[0] == '\0')
            continue;
        if (!ProcessRuns(procRoot, entry.ut_pid))
            continue;
        SessionInfo session;
        // The session id where the login wrote one, else its process: unique while it runs.
        const long number = entry.ut_session != 0 ? static_cast<long>(entry.ut_session)
                                                  : static_cast<long>(entry.ut_pid);
        session.id = std::to_string(number);
        session.userName = Field(entry.ut_user);
        session.place = Field(entry.ut_line);
        const std::string host = Field(entry.ut_host);
        // A local terminal of a display names the display as its host.
        session.remote = !host.empty() && host.front() != ':';
        if (session.remote)
            session.remoteHost = host;
        else if (session.place.empty())
            session.place = host;
        if (std::any_of(sessions.begin(), sessions.end(),
                        [&](const SessionInfo& known) { return known.id == session.id; })) {
            continue;
        }
        sessions.push_back(std::move(session));
    }
    return sessions;
}

UtmpSessions::UtmpSessions(SysPaths paths, QObject* parent)
    : QObject(parent), m_paths(std::move(paths)), m_file(m_paths.run + "/utmp") {
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &UtmpSessions::OnChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &UtmpSessions::OnChanged);
}

std::vector<SessionInfo> UtmpSessions::Read() const {
    const auto bytes = text::ReadSmallFile(m_file, 4 * 1024 * 1024);
    return bytes ? ParseUtmp(*bytes, m_paths.proc) : std::vector<SessionInfo>();
}

void UtmpSessions::Watch() {
    // The file is often replaced rather than written, which ends a watch on it; the
    // folder's watch sees it come back.
    const QString file = QString::fromStdString(m_file);
    const QString folder = QString::fromStdString(m_paths.run);
    if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    if (!m_watcher.files().contains(file) && QFileInfo::exists(file))
        m_watcher.addPath(file);
}

void UtmpSessions::Start() {
    m_bRunning = true;
    Watch();
    m_sessions = Read();
    emit listed(m_sessions);
}

void UtmpSessions::Stop() {
    m_bRunning = false;
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_sessions.clear();
}

void UtmpSessions::OnChanged() {
    if (!m_bRunning)
        return;
    Watch();
    std::vector<SessionInfo> now = Read();
    const auto has = [](const std::vector<SessionInfo>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(),
                           [&](const SessionInfo& s) { return s.id == id; });
    };
    const std::vector<SessionInfo> before = std::move(m_sessions);
    m_sessions = std::move(now);
    for (const SessionInfo& old : before) {
        if (!has(m_sessions, old.id))
            emit changed(kSessionLogoff, old);
    }
    for (const SessionInfo& session : m_sessions) {
        if (!has(before, session.id))
            emit changed(kSessionLogon, session);
    }
}

}  // namespace kestrin::platform
