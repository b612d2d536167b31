/*
 * Tracks login sessions through logind over D-Bus, and lists them from utmp instead whenever
 * logind cannot be used. Refresh calls ListSessions, and OnListed then fetches every session's
 * properties; when the last reply is in, FinishListing emits listed in logind's order. After that,
 * manager signals, PropertiesChanged and the periodic ReadStates poll update m_sessions, and
 * Report compares before with after to emit changed. m_generation drops replies that belong to an
 * older Refresh, and m_bUsingLogind decides whether utmp's signals are passed on. Without a
 * connected system bus, LookForBus connects on a worker thread and retries on a timer.
 */
#include "platform/linux/LogindSessions.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

#include "platform/linux/DBusAsync.h"

namespace kestrin::platform {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBusConnectionName = QStringLiteral("kestrin-sessions-system-bus");

// GetAll replies arrive as a QDBusArgument holding a{sv}. Any other signature gives an empty map,
// which leaves Apply with nothing to change.
QVariantMap PropertyMap(const QVariant& value) {
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value.toMap();
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a{sv}"))
        return {};
    return qdbus_cast<QVariantMap>(arg);
}

std::string Utf8(const QVariant& value) {
    return value.toString().toStdString();
}

QString ActionName(SessionAction action) {
    return action == SessionAction::kLock ? QStringLiteral("locked") : QStringLiteral("ended");
}

// What the user reads when logind says no.
QString FailureText(const QDBusMessage& reply, SessionAction action) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
        name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
        name.startsWith(QLatin1String("org.freedesktop.PolicyKit1.Error"))) {
        return QStringLiteral(
                   "You are not allowed to have this session %1: the system's policy "
                   "denied it.")
            .arg(ActionName(action));
    }
    if (name == QLatin1String("org.freedesktop.login1.NoSuchSession"))
        return QStringLiteral("The session has already ended.");
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        return QStringLiteral("The login manager did not answer in time.");
    }
    return QStringLiteral("The login manager could not have the session %1: %2")
        .arg(ActionName(action), reply.errorMessage());
}

}  // namespace

LogindSessions::LogindSessions(const QDBusConnection& bus, bool systemBus, SysPaths paths,
                               QObject* parent)
    : SessionSource(parent), m_bus(bus), m_bSystemBus(systemBus), m_paths(paths), m_utmp(paths) {
    // One worker thread, so at most one bus connection attempt can be running.
    m_connector.setMaxThreadCount(1);
    m_busRetry.setInterval(kBusRetryInterval);
    connect(&m_busRetry, &QTimer::timeout, this, &LogindSessions::LookForBus);
    m_stateReads.setInterval(kStateInterval);
    connect(&m_stateReads, &QTimer::timeout, this, &LogindSessions::ReadStates);
    // utmp's signals are forwarded only while logind is not the source, so the two sources never
    // mix.
    connect(&m_utmp, &UtmpSessions::listed, this, [this](const auto& sessions) {
        if (!m_bUsingLogind)
            emit listed(sessions);
    });
    connect(&m_utmp, &UtmpSessions::changed, this, [this](int event, const SessionInfo& session) {
        if (!m_bUsingLogind)
            emit changed(event, session);
    });
    // A bus that is not connected yet is looked for by the first Refresh.
    if (m_bus.isConnected())
        ConnectBus(m_bus);
}

LogindSessions::~LogindSessions() {
    // Waits for a running connection attempt so its task is finished before this object goes away.
    m_connector.waitForDone();
    // Only the named connection this object created itself is closed.
    if (m_bOwnConnection)
        QDBusConnection::disconnectFromBus(kBusConnectionName);
}

void LogindSessions::ConnectBus(const QDBusConnection& bus) {
    m_bus = bus;
    for (const char* name : {"SessionNew", "SessionRemoved"}) {
        m_bus.connect(kLogin1, kManagerPath, kManager, QString::fromLatin1(name), this,
                      SLOT(OnManagerSignal(QDBusMessage)));
    }
    // Every session's object sends its own; an empty path matches them all.
    m_bus.connect(kLogin1, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(OnPropertiesChanged(QDBusMessage)));
    // logind may start (or restart) after us: read it again whenever it takes its name.
    m_watcher = std::make_unique<QDBusServiceWatcher>(kLogin1, m_bus,
                                                      QDBusServiceWatcher::WatchForOwnerChange);
    // Any change of the name's owner, including logind leaving, re-lists; a failed listing then
    // falls back to utmp.
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString&) { Refresh(); });
}

void LogindSessions::Refresh() {
    // Each call makes every reply of an earlier Refresh stale.
    const std::uint64_t generation = ++m_generation;
    if (!m_bus.isConnected()) {
        // Only when no retry timer or attempt is running is the bus looked for without falling
        // back. While retries go on, utmp is listed instead.
        if (m_bSystemBus && !m_busRetry.isActive() && m_connector.activeThreadCount() == 0) {
            // The first look decides before anything is listed, so a machine with a bus
            // never shows its utmp sessions first.
            LookForBus();
            return;
        }
        FallBack();
        return;
    }
    CallAsync(m_bus,
              QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager,
                                             QStringLiteral("ListSessions")),
              kQueryTimeout, this,
              [this, generation](const QDBusMessage& reply) { OnListed(reply, generation); });
}

// Stops the polling and forgets the logind sessions; while m_bUsingLogind is false, logind's
// signals are ignored.
void LogindSessions::FallBack() {
    m_bUsingLogind = false;
    m_stateReads.stop();
    m_sessions.clear();
    m_order.clear();
    m_utmp.Start();  // lists what utmp knows now, and follows it
}

void LogindSessions::LookForBus() {
    // Skipped while an attempt is still running, since each timer tick calls it again.
    if (m_connector.activeThreadCount() > 0)
        return;
    // Where the system bus listens: the environment may say, else its well-known socket.
    QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) {
        address = QStringLiteral("unix:path=") + QString::fromStdString(m_paths.run) +
                  QStringLiteral("/dbus/system_bus_socket");
    }
    m_connector.start([this, address] {
        // connectToBus can block, so it runs on the worker thread rather than the object's own.
        QDBusConnection bus = QDBusConnection::connectToBus(address, kBusConnectionName);
        const bool connected = bus.isConnected();
        // A failed named connection is removed so that the next attempt can reuse the name.
        if (!connected)
            QDBusConnection::disconnectFromBus(kBusConnectionName);
        // The result is queued back to this object's thread, the only thread where its members are
        // touched.
        QMetaObject::invokeMethod(
            this,
            [this, connected] {
                if (connected) {
                    m_busRetry.stop();
                    m_bOwnConnection = true;
                    // Looks up, by name, the connection that the worker opened.
                    ConnectBus(QDBusConnection(kBusConnectionName));
                    Refresh();
                    return;
                }
                // The first failure starts the retry timer and falls back to utmp; later failures
                // while the timer runs change nothing.
                if (!m_busRetry.isActive()) {
                    m_busRetry.start();
                    FallBack();
                }
            },
            Qt::QueuedConnection);
    });
}

void LogindSessions::OnListed(const QDBusMessage& reply, std::uint64_t generation) {
    if (generation != m_generation)
        return;
    // Each entry is id, uid, user, seat and object path; any other reply falls back to utmp.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != "a(susso)") {
        FallBack();
        return;
    }
    m_bUsingLogind = true;
    m_stateReads.start();
    // Switching to logind stops utmp's listing, so only one source reports.
    m_utmp.Stop();
    m_sessions.clear();
    m_order.clear();
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString id;
        uint uid = 0;
        QString user;
        QString seat;
        QDBusObjectPath path;
        arg.beginStructure();
        // Only the path is kept; the id and user are read again by GetAll.
        arg >> id >> uid >> user >> seat >> path;
        arg.endStructure();
        m_order.push_back(path.path());
    }
    arg.endArray();
    // Every fetch reply decrements this count, failed ones included, so the listing finishes even
    // when some reads fail.
    m_nPending = static_cast<int>(m_order.size());
    // An empty list is still emitted, so an empty listing clears what was shown.
    if (m_nPending == 0) {
        FinishListing(generation);
        return;
    }
    for (const QString& path : m_order)
        Fetch(path, generation, false);
}

// With announce true (SessionNew) the generation is not consulted; with announce false it belongs
// to a listing.
void LogindSessions::Fetch(const QString& path, std::uint64_t generation, bool announce) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogin1, path, kProperties, QStringLiteral("GetAll"));
    call << kSession;
    CallAsync(m_bus, call, kQueryTimeout, this,
              [this, path, generation, announce](const QDBusMessage& reply) {
                  const bool ok =
                      reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
                  if (announce) {
                      // A session that ended before it could be read never gets a row.
                      if (!ok || !m_bUsingLogind || m_sessions.contains(path))
                          return;
                      Tracked session;
                      Apply(session, PropertyMap(reply.arguments().at(0)));
                      // shown starts false, so a session already closing gets no row.
                      session.shown = Qualifies(session);
                      const Tracked none;
                      m_sessions.insert(path, session);
                      // Compared with an empty Tracked, a qualifying session is reported as a
                      // logon.
                      Report(none, session);
                      return;
                  }
                  // A stale listing's reply returns without decrementing, because the newer
                  // listing keeps its own count.
                  if (generation != m_generation)
                      return;
                  // A session that vanished between the listing and this read is left out.
                  if (ok) {
                      // operator[] inserts a default Tracked for the path on the first reply.
                      Tracked& session = m_sessions[path];
                      Apply(session, PropertyMap(reply.arguments().at(0)));
                      session.shown = Qualifies(session);
                  }
                  if (--m_nPending == 0)
                      FinishListing(generation);
              });
}

void LogindSessions::FinishListing(std::uint64_t generation) {
    if (generation != m_generation)
        return;
    std::vector<SessionInfo> sessions;
    // m_order keeps logind's listing order; paths whose read failed are absent and skipped.
    for (const QString& path : m_order) {
        const auto found = m_sessions.constFind(path);
        if (found != m_sessions.cend() && found->shown)
            sessions.push_back(found->info);
    }
    emit listed(sessions);
}

// Only the keys present are changed and the rest keep their old values, so a PropertiesChanged
// carrying some properties merges into the tracked session.
void LogindSessions::Apply(Tracked& session, const QVariantMap& properties) {
    SessionInfo& info = session.info;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("Id"))
            info.id = Utf8(it.value());
        else if (key == QLatin1String("Name"))
            info.userName = Utf8(it.value());
        else if (key == QLatin1String("Class"))
            session.sessionClass = it.value().toString();
        else if (key == QLatin1String("State"))
            session.state = it.value().toString();
        else if (key == QLatin1String("Active"))
            info.active = it.value().toBool();
        else if (key == QLatin1String("LockedHint"))
            info.locked = it.value().toBool();
        else if (key == QLatin1String("Remote"))
            info.remote = it.value().toBool();
        else if (key == QLatin1String("RemoteHost"))
            info.remoteHost = Utf8(it.value());
        else if (key == QLatin1String("TTY"))
            session.tty = Utf8(it.value());
        else if (key == QLatin1String("Display"))
            session.display = Utf8(it.value());
    }
    // Not every logind announces State with Active; they move together.
    if (properties.contains(QStringLiteral("Active")) &&
        !properties.contains(QStringLiteral("State")) &&
        (session.state == QLatin1String("active") || session.state == QLatin1String("online"))) {
        // For example, state "online" with Active true arriving alone becomes "active".
        session.state = info.active ? QStringLiteral("active") : QStringLiteral("online");
    }
    info.closing = session.state == QLatin1String("closing");
    // The TTY is preferred, and the display name is used when there is no TTY.
    info.place = !session.tty.empty() ? session.tty : session.display;
    if (!info.remote)
        info.remoteHost.clear();
}

// Requires a user or user-early class, a signed-in state, and a non-empty name and id.
bool LogindSessions::Qualifies(const Tracked& session) {
    const bool user = session.sessionClass == QLatin1String("user") ||
                      session.sessionClass == QLatin1String("user-early");
    // A row the user saw stays while its session closes, saying so; a session
    // already closing when the list is read gets none.
    const bool signedIn = session.state == QLatin1String("active") ||
                          session.state == QLatin1String("online") ||
                          (session.shown && session.state == QLatin1String("closing"));
    return user && signedIn && !session.info.userName.empty() && !session.info.id.empty();
}

// Compares the previous shown flag with a fresh Qualifies. A change of visibility gives logon or
// logoff alone; otherwise active, lock and closing changes are each emitted in that order.
void LogindSessions::Report(const Tracked& before, const Tracked& after) {
    const bool shown = Qualifies(after);
    const SessionInfo& info = after.info;
    if (!before.shown && !shown)
        return;
    if (!before.shown) {
        emit changed(kSessionLogon, info);
        return;
    }
    if (!shown) {
        emit changed(kSessionLogoff, info);
        return;
    }
    if (before.info.active != info.active) {
        // For example, a remote session turning inactive emits kRemoteDisconnect.
        emit changed(info.active ? (info.remote ? kRemoteConnect : kConsoleConnect)
                                 : (info.remote ? kRemoteDisconnect : kConsoleDisconnect),
                     info);
    }
    if (before.info.locked != info.locked)
        emit changed(info.locked ? kSessionLock : kSessionUnlock, info);
    if (before.info.closing != info.closing)
        emit changed(kSessionSignedOff, info);
}

// A session whose user signed off says so with nothing but its State, which
// logind changes without a signal.
void LogindSessions::ReadStates() {
    if (!m_bUsingLogind || !m_bus.isConnected())
        return;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        // Only sessions that have a row are polled.
        if (!it->shown)
            continue;
        ReadSession(it.key());
    }
}

// Reads a tracked session's properties again and reports what changed.
void LogindSessions::ReadSession(const QString& path) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogin1, path, kProperties, QStringLiteral("GetAll"));
    call << kSession;
    CallAsync(m_bus, call, kQueryTimeout, this, [this, path](const QDBusMessage& reply) {
        // Looked up when the reply arrives, so a session removed in the meantime is ignored.
        const auto tracked = m_sessions.find(path);
        if (tracked == m_sessions.end() || reply.type() != QDBusMessage::ReplyMessage ||
            reply.arguments().isEmpty()) {
            return;
        }
        // The copy taken before Apply is what Report compares against.
        const Tracked old = *tracked;
        Apply(*tracked, PropertyMap(reply.arguments().at(0)));
        tracked->shown = Qualifies(*tracked);
        Report(old, *tracked);
    });
}

void LogindSessions::OnManagerSignal(const QDBusMessage& message) {
    if (!m_bUsingLogind)
        return;
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString id = args.at(0).toString();
    const QString path = args.at(1).value<QDBusObjectPath>().path();
    if (message.member() == QLatin1String("SessionNew")) {
        // The 0 is ignored because announce is true.
        Fetch(path, 0, true);
        return;
    }
    if (message.member() != QLatin1String("SessionRemoved"))
        return;
    const auto found = m_sessions.find(path);
    // A session removed before its properties arrived is reported as a logoff carrying only its
    // id.
    if (found == m_sessions.end()) {
        SessionInfo gone;
        gone.id = id.toStdString();
        emit changed(kSessionLogoff, gone);
        return;
    }
    const Tracked session = *found;
    m_sessions.erase(found);
    if (session.shown)
        emit changed(kSessionLogoff, session.info);
}

void LogindSessions::OnPropertiesChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The arguments are the interface, the changed values and the names invalidated without
    // values.
    if (!m_bUsingLogind || args.size() < 3 || args.at(0).toString() != kSession)
        return;
    const QString path = message.path();
    const auto found = m_sessions.find(path);
    if (found == m_sessions.end())
        return;
    const Tracked before = *found;
    Apply(*found, PropertyMap(args.at(1)));
    found->shown = Qualifies(*found);
    Report(before, *found);

    // Properties announced without their values are read again.
    static const QStringList kWatched = {QStringLiteral("Active"),     QStringLiteral("LockedHint"),
                                         QStringLiteral("State"),      QStringLiteral("Remote"),
                                         QStringLiteral("RemoteHost"), QStringLiteral("TTY"),
                                         QStringLiteral("Display"),    QStringLiteral("Name")};
    const QStringList invalidated = args.at(2).toStringList();
    // Re-reads only when one of the invalidated names is a property that Apply uses.
    if (std::none_of(invalidated.begin(), invalidated.end(),
                     [](const QString& name) { return kWatched.contains(name); })) {
        return;
    }
    ReadSession(path);
}

void LogindSessions::Control(const QString& sessionId, SessionAction action) {
    // Without logind, the failure is emitted at once, before this call returns.
    if (!m_bUsingLogind) {
        emit actionFinished(sessionId, action,
                            QStringLiteral("Sessions can be locked and ended only through the "
                                           "login manager, which is not running."));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager,
                                                       action == SessionAction::kLock
                                                           ? QStringLiteral("LockSession")
                                                           : QStringLiteral("TerminateSession"));
    call << sessionId;
    // Lets polkit ask the user for authorization, which is why the longer kActionTimeout applies.
    call.setInteractiveAuthorizationAllowed(true);
    CallAsync(m_bus, call, kActionTimeout, this,
              [this, sessionId, action](const QDBusMessage& reply) {
                  // An empty text means the action succeeded.
                  emit actionFinished(sessionId, action,
                                      reply.type() == QDBusMessage::ReplyMessage
                                          ? QString()
                                          : FailureText(reply, action));
              });
}

}  // namespace kestrin::platform
