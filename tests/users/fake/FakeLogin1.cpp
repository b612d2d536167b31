// A stand-in for logind's manager on a private bus: sessions with the properties the
// sessions layer reads, the calls it makes, and the signals it follows. The test drives
// it through org.kestrin.test.Control on /control.
//
// Usage: fake_login1 BUS_ADDRESS
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <cstdio>
#include <map>

namespace {

// Session objects live below this path, which is why main registers the manager with SubPath: one
// virtual object then receives the calls for every session path too.
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// One entry of the ListSessions reply.
struct SessionRow {
    QString id;
    quint32 uid = 0;
    QString user;
    QString seat;
    QDBusObjectPath path;
};

// The order of the fields sets the wire signature of each struct: string, uint32, string, string,
// object path.
QDBusArgument& operator<<(QDBusArgument& arg, const SessionRow& r) {
    arg.beginStructure();
    arg << r.id << r.uid << r.user << r.seat << r.path;
    arg.endStructure();
    return arg;
}
// Nothing is read back, because rows are only ever sent; qDBusRegisterMetaType still needs both
// operators.
const QDBusArgument& operator>>(const QDBusArgument& arg, SessionRow&) {
    return arg;
}

}  // namespace

// These declarations let QVariant::fromValue wrap rows; the registration in main ties them to
// D-Bus marshalling.
Q_DECLARE_METATYPE(SessionRow)
Q_DECLARE_METATYPE(QList<SessionRow>)

namespace {

// The properties GetAll reports for one session; the defaults make an active session of class
// user.
struct Session {
    QString user;
    QString sessionClass = QStringLiteral("user");
    QString state = QStringLiteral("active");
    QString tty;
    QString display;
    QString remoteHost;
    bool remote = false;
    bool locked = false;
    bool vanishOnRead = false;  // listed, but gone when its properties are asked for
};

// Letters pass unchanged and every other character becomes '_' plus its code in hex, padded to two
// digits. For example "c1" becomes "c_31" and "21" becomes "_32_31", so digits are always escaped.
QString PathOf(const QString& id) {
    QString escaped;
    for (const QChar c : id)
        escaped += c.isLetter() ? QString(c)
                                : QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return kManagerPath + QStringLiteral("/session/") + escaped;
}

// Answers the manager's calls and Properties.GetAll on each session path from one map of sessions.
// It keeps a log of LockSession and TerminateSession calls and a flag that refuses them. Control
// hands the test's commands to HandleControl, and every reply and signal goes out on m_bus.
class FakeLogin1 : public QDBusVirtualObject {
public:
    // Four sessions exist from the start. Because the map is ordered by id string, ListSessions
    // lists them as "2", "4", "7", "c1".
    explicit FakeLogin1(QDBusConnection bus) : m_bus(bus) {
        Session alice;
        alice.user = QStringLiteral("alice");
        alice.tty = QStringLiteral("tty2");
        alice.display = QStringLiteral(":0");
        m_sessions[QStringLiteral("2")] = alice;

        Session bob;
        bob.user = QStringLiteral("bob");
        bob.tty = QStringLiteral("pts/1");
        bob.remote = true;
        bob.remoteHost = QStringLiteral("laptop.example");
        m_sessions[QStringLiteral("7")] = bob;

        Session greeter;  // a login screen: never a user's row
        greeter.user = QStringLiteral("gdm");
        greeter.sessionClass = QStringLiteral("greeter");
        greeter.display = QStringLiteral(":1");
        m_sessions[QStringLiteral("c1")] = greeter;

        Session closing;  // signed out, processes still ending
        closing.user = QStringLiteral("carol");
        closing.state = QStringLiteral("closing");
        m_sessions[QStringLiteral("4")] = closing;
    }

    // With no introspection data, clients must already know the interfaces they call.
    QString introspect(const QString&) const override { return {}; }

    // Manager methods are matched only on the manager path itself. GetAll is taken on any path
    // this object receives and resolved through IdOfPath, so on the manager path it gets
    // UnknownObject. Everything else gets an UnknownMethod error, and true is returned so Qt sends
    // no reply of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.path() == kManagerPath && message.interface() == kManager) {
            if (member == QLatin1String("ListSessions"))
                return ListSessions(message);
            if (member == QLatin1String("LockSession") ||
                member == QLatin1String("TerminateSession")) {
                return Act(message, args.value(0).toString());
            }
        }
        if (message.interface() == kProperties && member == QLatin1String("GetAll"))
            return GetAll(message);
        m_bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("No such method here")));
        return true;
    }

    // The first argument is read as the id for every member. An unknown member returns false and
    // is left to Qt.
    bool HandleControl(const QDBusMessage& message) {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        const QString id = args.value(0).toString();
        if (member == QLatin1String("Calls"))
            return Reply(message, {m_calls});
        if (member == QLatin1String("Deny")) {
            // Later Act calls are still logged, but they are refused with AccessDenied while this
            // is set.
            m_deny = args.value(0).toBool();
            return Reply(message, {});
        }
        if (member == QLatin1String("Add")) {
            // (id, user, tty, remote host): a logon
            Session session;
            session.user = args.value(1).toString();
            session.tty = args.value(2).toString();
            session.remoteHost = args.value(3).toString();
            session.remote = !session.remoteHost.isEmpty();
            // An existing id is overwritten. The SessionNew signal is sent before the reply, so it
            // is already on the bus when the test's call returns.
            m_sessions[id] = session;
            QDBusMessage signal =
                QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("SessionNew"));
            signal << id << QVariant::fromValue(QDBusObjectPath(PathOf(id)));
            m_bus.send(signal);
            return Reply(message, {});
        }
        if (member == QLatin1String("AddVanishing")) {
            // (id, user): listed, but gone before its properties can be read
            Session session;
            session.user = args.value(1).toString();
            session.vanishOnRead = true;
            // No SessionNew is sent, so the session only shows up through the next ListSessions.
            m_sessions[id] = session;
            return Reply(message, {});
        }
        if (member == QLatin1String("Remove")) {
            // SessionRemoved is sent even for an id that was never known.
            Remove(id);
            return Reply(message, {});
        }
        if (member == QLatin1String("SetLocked")) {
            // Indexing the map with an unknown id creates a default session with an empty user;
            // SetClosing and SetActive do the same.
            m_sessions[id].locked = args.value(1).toBool();
            SendChanged(id, {{QStringLiteral("LockedHint"), m_sessions[id].locked}}, {});
            return Reply(message, {});
        }
        if (member == QLatin1String("SetClosing")) {
            // The user signed off, a process of the session lives on; as logind
            // does, no signal says so.
            m_sessions[id].state = QStringLiteral("closing");
            return Reply(message, {});
        }
        if (member == QLatin1String("SetActive")) {
            // logind sends Active with its value and State without it.
            Session& session = m_sessions[id];
            const bool active = args.value(1).toBool();
            session.state = active ? QStringLiteral("active") : QStringLiteral("online");
            // State is only named as invalidated, so a client must read it again through GetAll to
            // see "online" or "active".
            SendChanged(id, {{QStringLiteral("Active"), active}}, {QStringLiteral("State")});
            return Reply(message, {});
        }
        return false;
    }

private:
    // Always returns true, so handlers can return its result directly.
    bool Reply(const QDBusMessage& message, const QList<QVariant>& values) {
        m_bus.send(message.createReply(values));
        return true;
    }

    bool ListSessions(const QDBusMessage& message) {
        QList<SessionRow> rows;
        for (const auto& [id, session] : m_sessions) {
            SessionRow row;
            row.id = id;
            // Every row reports uid 1000 whatever the user. Remote sessions get an empty seat and
            // all others get seat0.
            row.uid = 1000;
            row.user = session.user;
            row.seat = session.remote ? QString() : QStringLiteral("seat0");
            row.path = QDBusObjectPath(PathOf(id));
            rows << row;
        }
        return Reply(message, {QVariant::fromValue(rows)});
    }

    // Rebuilds each id's path and compares it; empty when no session has that path.
    QString IdOfPath(const QString& path) const {
        for (const auto& [id, session] : m_sessions) {
            if (PathOf(id) == path)
                return id;
        }
        return {};
    }

    bool GetAll(const QDBusMessage& message) {
        const QString id = IdOfPath(message.path());
        // A vanishing session is erased on its first read, so after that it behaves like any
        // unknown path.
        if (id.isEmpty() || m_sessions[id].vanishOnRead) {
            if (!id.isEmpty())
                m_sessions.erase(id);
            m_bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                         QStringLiteral("No such session")));
            return true;
        }
        const Session& s = m_sessions[id];
        QVariantMap properties;
        properties[QStringLiteral("Id")] = id;
        properties[QStringLiteral("Name")] = s.user;
        properties[QStringLiteral("Class")] = s.sessionClass;
        properties[QStringLiteral("State")] = s.state;
        // Active is derived from State, so a session left "online" by SetActive(false) or
        // "closing" by SetClosing reads back as inactive.
        properties[QStringLiteral("Active")] = s.state == QLatin1String("active");
        properties[QStringLiteral("LockedHint")] = s.locked;
        properties[QStringLiteral("Remote")] = s.remote;
        properties[QStringLiteral("RemoteHost")] = s.remoteHost;
        properties[QStringLiteral("TTY")] = s.tty;
        properties[QStringLiteral("Display")] = s.display;
        properties[QStringLiteral("Type")] =
            s.remote ? QStringLiteral("tty") : QStringLiteral("x11");
        return Reply(message, {QVariant::fromValue(properties)});
    }

    // The signal comes from the session's own path. Its arguments are the interface name, the
    // changed values and the invalidated names, in that order.
    void SendChanged(const QString& id, const QVariantMap& values, const QStringList& invalidated) {
        QDBusMessage signal = QDBusMessage::createSignal(PathOf(id), kProperties,
                                                         QStringLiteral("PropertiesChanged"));
        signal << kSession << values << invalidated;
        m_bus.send(signal);
    }

    void Remove(const QString& id) {
        m_sessions.erase(id);
        QDBusMessage signal =
            QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("SessionRemoved"));
        signal << id << QVariant::fromValue(QDBusObjectPath(PathOf(id)));
        m_bus.send(signal);
    }

    bool Act(const QDBusMessage& message, const QString& id) {
        // The log entry is made before the checks below, so refused and unknown calls appear in
        // Calls too. An example entry is "TerminateSession 21 interactive".
        m_calls << QStringLiteral("%1 %2%3").arg(message.member(), id,
                                                 message.isInteractiveAuthorizationAllowed()
                                                     ? QStringLiteral(" interactive")
                                                     : QString());
        if (m_deny) {
            m_bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                         QStringLiteral("Permission denied")));
            return true;
        }
        if (!m_sessions.count(id)) {
            m_bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                         QStringLiteral("No session '%1' known").arg(id)));
            return true;
        }
        // The reply goes out before the signal, so the caller's call completes before LockedHint
        // changes or SessionRemoved arrives.
        Reply(message, {});
        if (message.member() == QLatin1String("LockSession")) {
            m_sessions[id].locked = true;
            SendChanged(id, {{QStringLiteral("LockedHint"), true}}, {});
        } else {
            Remove(id);
        }
        return true;
    }

    QDBusConnection m_bus;
    std::map<QString, Session> m_sessions;
    QStringList m_calls;
    bool m_deny = false;
};

// The test's handle on the fake, on its own object path.
class Control : public QDBusVirtualObject {
public:
    // Only a reference is held; main declares the fake first, so it outlives this object.
    explicit Control(FakeLogin1& fake) : m_fake(fake) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        return m_fake.HandleControl(message);
    }

private:
    FakeLogin1& m_fake;
};

}  // namespace

// Returns 2 when the bus address is missing, and 1 when connecting or registering fails.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_login1 BUS_ADDRESS\n");
        return 2;
    }
    // Both types must be registered before ListSessions builds its first reply.
    qDBusRegisterMetaType<SessionRow>();
    qDBusRegisterMetaType<QList<SessionRow>>();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]),
                                                        QStringLiteral("fake-login1"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_login1: no bus\n");
        return 1;
    }
    // Both objects stay on main's stack for as long as the event loop runs.
    FakeLogin1 fake(bus);
    Control control(fake);
    // The service name is claimed last, so clients can only find it once both objects answer.
    if (!bus.registerVirtualObject(kManagerPath, &fake, QDBusConnection::SubPath) ||
        !bus.registerVirtualObject(QStringLiteral("/control"), &control) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "fake_login1: cannot register: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}
