// A stand-in for systemd's manager on a private bus: a few services in every
// state, the calls the service layer makes, and the signals it follows. The
// test drives it through org.kestrin.test.Control on /control.
//
// Usage: fake_systemd BUS_ADDRESS UNIT_FILE_DIR
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QHash>
#include <QTimer>
#include <cstdio>
#include <map>

namespace {

// The object path and interface names that the service layer addresses on the bus.
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString kServiceInterface = QStringLiteral("org.freedesktop.systemd1.Service");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// An ExecStart entry with its fields in marshalling order: path, argv, ignore flag, four
// timestamps, pid, code and status.
struct ExecCommand {
    QString path;
    QStringList argv;
    bool ignoreFailure = false;
    quint64 times[4] = {};
    quint32 pid = 0;
    qint32 code = 0;
    qint32 status = 0;
};

QDBusArgument& operator<<(QDBusArgument& arg, const ExecCommand& c) {
    arg.beginStructure();
    // The order of these fields sets the D-Bus struct signature that clients parse, so reordering
    // them changes the wire format.
    arg << c.path << c.argv << c.ignoreFailure << c.times[0] << c.times[1] << c.times[2]
        << c.times[3] << c.pid << c.code << c.status;
    arg.endStructure();
    return arg;
}
// The fake only sends these types; qDBusRegisterMetaType needs both streaming operators, so the
// reading side does nothing.
const QDBusArgument& operator>>(const QDBusArgument& arg, ExecCommand&) {
    return arg;
}

// One ListUnits entry, whose ten fields are written in the order declared.
struct UnitRow {
    QString id, description, loadState, activeState, subState, following;
    QDBusObjectPath path;
    quint32 jobId = 0;
    QString jobType;
    QDBusObjectPath jobPath;
};

QDBusArgument& operator<<(QDBusArgument& arg, const UnitRow& r) {
    arg.beginStructure();
    arg << r.id << r.description << r.loadState << r.activeState << r.subState << r.following
        << r.path << r.jobId << r.jobType << r.jobPath;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, UnitRow&) {
    return arg;
}

struct UnitFileRow {
    QString path, state;
};

QDBusArgument& operator<<(QDBusArgument& arg, const UnitFileRow& r) {
    arg.beginStructure();
    arg << r.path << r.state;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, UnitFileRow&) {
    return arg;
}

}  // namespace

// Q_DECLARE_METATYPE must be used at global scope, so the anonymous namespace is closed around
// these macros.
Q_DECLARE_METATYPE(ExecCommand)
Q_DECLARE_METATYPE(QList<ExecCommand>)
Q_DECLARE_METATYPE(UnitRow)
Q_DECLARE_METATYPE(QList<UnitRow>)
Q_DECLARE_METATYPE(UnitFileRow)
Q_DECLARE_METATYPE(QList<UnitFileRow>)

namespace {

// One unit's state. A unit with loaded false is known only by its file: ListUnits, GetAll and jobs
// treat it as absent, but ListUnitFiles still returns it when it has a filePath.
struct Unit {
    QString description;
    QString loadState = QStringLiteral("loaded");
    QString activeState = QStringLiteral("inactive");
    QString freezerState = QStringLiteral("running");
    QString fileState;
    quint32 mainPid = 0;
    QStringList command;
    bool loaded = true;
    QString filePath;  // where its unit file is, if it has one
};

// Escapes every character that is not a letter or digit as '_' plus at least two hex digits. For
// example "bulk-0000.service" becomes ".../unit/bulk_2d0000_2eservice", the path DBusCallQueueTest
// calls.
QString PathOf(const QString& id) {
    QString escaped;
    for (const QChar c : id)
        escaped += c.isLetterOrNumber()
                       ? QString(c)
                       : QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return kManagerPath + QStringLiteral("/unit/") + escaped;
}

// Registered with SubPath, so it receives calls to the manager path and to every unit path below
// it.
class FakeSystemd : public QDBusVirtualObject {
public:
    // The fixed units cover each case the view meets. masked's description is its own id, missing
    // has no description and is not-found, listen.socket is a non-service that ListUnits still
    // returns, and installed is known only by its file.
    FakeSystemd(QDBusConnection bus, const QString& unitDir) : m_bus(bus), m_unitDir(unitDir) {
        auto add = [this](const QString& id, Unit unit) { m_units[id] = std::move(unit); };
        Unit running;
        running.description = QStringLiteral("Running service");
        running.activeState = QStringLiteral("active");
        running.fileState = QStringLiteral("enabled");
        running.mainPid = 4242;
        running.command = {QStringLiteral("/usr/lib/host"), QStringLiteral("-k"),
                           QStringLiteral("netsvcs")};
        running.filePath = unitDir + QStringLiteral("/running.service");
        add(QStringLiteral("running.service"), running);

        Unit stopped;
        stopped.description = QStringLiteral("Stopped service");
        stopped.fileState = QStringLiteral("disabled");
        stopped.command = {QStringLiteral("/usr/bin/stopped")};
        stopped.filePath = unitDir + QStringLiteral("/stopped.service");
        add(QStringLiteral("stopped.service"), stopped);

        Unit broken;
        broken.description = QStringLiteral("Broken service");
        broken.activeState = QStringLiteral("failed");
        broken.fileState = QStringLiteral("enabled");
        broken.filePath = unitDir + QStringLiteral("/broken.service");
        add(QStringLiteral("broken.service"), broken);

        Unit masked;
        masked.description = QStringLiteral("masked.service");
        masked.loadState = QStringLiteral("masked");
        masked.fileState = QStringLiteral("masked");
        masked.filePath = unitDir + QStringLiteral("/masked.service");
        add(QStringLiteral("masked.service"), masked);

        Unit frozen;
        frozen.description = QStringLiteral("Frozen service");
        frozen.activeState = QStringLiteral("active");
        frozen.freezerState = QStringLiteral("frozen");
        frozen.fileState = QStringLiteral("static");
        frozen.mainPid = 77;
        add(QStringLiteral("frozen.service"), frozen);

        Unit transient;  // loaded, without a unit file: vanishes when unloaded
        transient.description = QStringLiteral("Transient service");
        transient.activeState = QStringLiteral("active");
        transient.fileState = QStringLiteral("transient");
        transient.mainPid = 555;
        add(QStringLiteral("transient.service"), transient);

        Unit missing;  // referred to, but no such unit exists
        missing.loadState = QStringLiteral("not-found");
        add(QStringLiteral("missing.service"), missing);

        Unit socket;
        socket.description = QStringLiteral("A socket");
        add(QStringLiteral("listen.socket"), socket);

        Unit installed;  // installed, not loaded: systemd knows only its file
        installed.loaded = false;
        installed.fileState = QStringLiteral("disabled");
        installed.filePath = unitDir + QStringLiteral("/installed.service");
        add(QStringLiteral("installed.service"), installed);
    }

    // An empty introspection answer; clients here call members by name.
    QString introspect(const QString&) const override { return {}; }

    // Manager calls are routed by member name, and GetAll is answered on any path. Anything else
    // receives an UnknownMethod error and true, so no other answer follows.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.path() == kManagerPath && message.interface() == kManager) {
            // Subscribe only needs an empty reply; signals are sent whether or not anyone
            // subscribed.
            if (member == QLatin1String("Subscribe"))
                return Reply(message, {});
            // The patterns and states passed in are ignored: every loaded unit is listed.
            if (member == QLatin1String("ListUnitsByPatterns"))
                return ListUnits(message);
            // Only the second argument, the pattern list, is read; the first is ignored.
            if (member == QLatin1String("ListUnitFilesByPatterns"))
                return ListUnitFiles(message, args.value(1).toStringList());
            if (member == QLatin1String("StartUnit") || member == QLatin1String("StopUnit") ||
                member == QLatin1String("RestartUnit"))
                return Job(message, args.value(0).toString(), args.value(1).toString());
        }
        if (message.interface() == kProperties && member == QLatin1String("GetAll"))
            return GetAll(message, args.value(0).toString());
        m_bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("No such method here")));
        return true;
    }

private:
    // Returns true so that handlers can end with return Reply(...).
    bool Reply(const QDBusMessage& message, const QList<QVariant>& values) {
        QDBusMessage reply = message.createReply(values);
        m_bus.send(reply);
        return true;
    }

    bool ListUnits(const QDBusMessage& message) {
        QList<UnitRow> rows;
        for (const auto& [id, unit] : m_units) {
            if (!unit.loaded)
                continue;
            UnitRow row;
            row.id = id;
            row.description = unit.description;
            row.loadState = unit.loadState;
            row.activeState = unit.activeState;
            // The sub-state is derived from the active state: "active" gives "running", anything
            // else gives "dead".
            row.subState = unit.activeState == QLatin1String("active") ? QStringLiteral("running")
                                                                       : QStringLiteral("dead");
            row.path = QDBusObjectPath(PathOf(id));
            // The row's job path is "/" with job id 0.
            row.jobPath = QDBusObjectPath(QStringLiteral("/"));
            rows << row;
        }
        return Reply(message, {QVariant::fromValue(rows)});
    }

    // Only the first pattern counts. "*.service" lists every unit that has a file path; any other
    // pattern has its backslashes removed and must equal an id exactly, so "x\.service" matches
    // "x.service". Rows follow the map's id order.
    bool ListUnitFiles(const QDBusMessage& message, const QStringList& patterns) {
        QList<UnitFileRow> rows;
        for (const auto& [id, unit] : m_units) {
            if (unit.filePath.isEmpty())
                continue;
            QString literal = patterns.value(0);
            literal.remove(QLatin1Char('\\'));
            if (patterns.value(0) != QLatin1String("*.service") && literal != id)
                continue;
            rows << UnitFileRow{unit.filePath, unit.fileState};
        }
        // Another name of a listed unit.
        if (patterns.value(0) == QLatin1String("*.service"))
            rows << UnitFileRow{QStringLiteral("/lib/systemd/system/alias.service"),
                                QStringLiteral("alias")};
        return Reply(message, {QVariant::fromValue(rows)});
    }

    // Units added by Load, SetState or Populate are missing from the cache, so a miss rebuilds it
    // from all units. A path that is still unknown after that, or a unit that is not loaded,
    // yields an empty id.
    QString IdOfPath(const QString& path) {
        // Units come and go by the test's hand: a miss rebuilds the index.
        if (!m_idOfPath.contains(path)) {
            m_idOfPath.clear();
            for (const auto& [id, unit] : m_units)
                m_idOfPath.insert(PathOf(id), id);
        }
        const QString id = m_idOfPath.value(path);
        const auto it = m_units.find(id);
        return it != m_units.end() && it->second.loaded ? id : QString();
    }

    // Unknown or unloaded paths receive UnknownObject. The Unit and Service interfaces get their
    // own property sets, and any other interface gets an empty map.
    bool GetAll(const QDBusMessage& message, const QString& interface) {
        const QString id = IdOfPath(message.path());
        if (id.isEmpty()) {
            m_bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                         QStringLiteral("No such unit")));
            return true;
        }
        const Unit& unit = m_units[id];
        QVariantMap properties;
        if (interface == kUnitInterface) {
            properties[QStringLiteral("Id")] = id;
            properties[QStringLiteral("Description")] = unit.description;
            properties[QStringLiteral("LoadState")] = unit.loadState;
            properties[QStringLiteral("ActiveState")] = unit.activeState;
            properties[QStringLiteral("FreezerState")] = unit.freezerState;
            properties[QStringLiteral("UnitFileState")] = unit.fileState;
        } else if (interface == kServiceInterface) {
            properties[QStringLiteral("MainPID")] = QVariant::fromValue<quint32>(unit.mainPid);
            QList<ExecCommand> commands;
            // ExecStart holds one command whose path is the first argv word, or is an empty list
            // when the unit has no command.
            if (!unit.command.isEmpty())
                commands << ExecCommand{unit.command.front(), unit.command};
            properties[QStringLiteral("ExecStart")] = QVariant::fromValue(commands);
        }
        return Reply(message, {QVariant::fromValue(properties)});
    }

    // Sends two PropertiesChanged signals per change. The first carries ActiveState with a
    // SubState of "whatever"; the second has no values and names MainPID as invalidated, so a
    // client must fetch MainPID itself.
    void SendProperties(const QString& id) {
        const Unit& unit = m_units[id];
        QDBusMessage changed = QDBusMessage::createSignal(PathOf(id), kProperties,
                                                          QStringLiteral("PropertiesChanged"));
        changed << kUnitInterface
                << QVariantMap{{QStringLiteral("ActiveState"), unit.activeState},
                               {QStringLiteral("SubState"), QStringLiteral("whatever")}}
                << QStringList();
        m_bus.send(changed);
        // systemd announces MainPID without its value.
        QDBusMessage invalidated = QDBusMessage::createSignal(PathOf(id), kProperties,
                                                              QStringLiteral("PropertiesChanged"));
        invalidated << kServiceInterface << QVariantMap() << QStringList{QStringLiteral("MainPID")};
        m_bus.send(invalidated);
    }

    // A call without the interactive flag fails at once. An interactive call counts one prompt and
    // is answered 300 ms later: refused with AccessDenied, or granted, which sets m_authorised and
    // runs the job. A refusal leaves m_authorised false, so the next interactive call prompts
    // again.
    bool Job(const QDBusMessage& message, const QString& id, const QString& mode) {
        // polkit as it is set up for units: a call that may ask opens a question
        // of its own until someone has answered one; an answer holds for the rest.
        if (m_requireAuth && !m_authorised) {
            if (!message.isInteractiveAuthorizationAllowed()) {
                m_bus.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                    QStringLiteral("Interactive authentication required.")));
                return true;
            }
            ++m_prompts;
            // The message is copied into the timer lambda, so the reply can still be sent after
            // handleMessage has returned.
            QTimer::singleShot(300, [this, message, id, mode] {
                if (m_denyAuth) {
                    m_bus.send(message.createErrorReply(
                        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                        QStringLiteral("Access denied")));
                    return;
                }
                m_authorised = true;
                RunJob(message, id, mode);
            });
            return true;
        }
        return RunJob(message, id, mode);
    }

    // Unknown or unloaded ids receive NoSuchUnit. Otherwise the call is recorded, the job path is
    // returned at once, and the state changes 100 ms later, followed by PropertiesChanged and then
    // JobRemoved.
    bool RunJob(const QDBusMessage& message, const QString& id, const QString& mode) {
        const auto it = m_units.find(id);
        if (it == m_units.end() || !it->second.loaded) {
            m_bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                         QStringLiteral("Unit %1 not found.").arg(id)));
            return true;
        }
        // The record reads "StartUnit x.service replace interactive", with " interactive" only
        // when the caller allowed it.
        m_calls << QStringLiteral("%1 %2 %3%4")
                       .arg(message.member(), id, mode,
                            message.isInteractiveAuthorizationAllowed()
                                ? QStringLiteral(" interactive")
                                : QString());
        const quint32 job = ++m_nextJob;
        const QString jobPath = kManagerPath + QStringLiteral("/job/%1").arg(job);
        Reply(message, {QVariant::fromValue(QDBusObjectPath(jobPath))});
        // RestartUnit is treated like StartUnit; only StopUnit counts as a stop.
        const bool stop = message.member() == QLatin1String("StopUnit");
        QTimer::singleShot(100, [this, id, job, jobPath, stop] {
            Unit& unit = m_units[id];
            QString result = QStringLiteral("done");
            // broken.service fails every start and restart, keeping its PID, but it stops
            // normally.
            if (id == QLatin1String("broken.service") && !stop) {
                result = QStringLiteral("failed");
                unit.activeState = QStringLiteral("failed");
            } else {
                unit.activeState = stop ? QStringLiteral("inactive") : QStringLiteral("active");
                // A started unit's PID is 6000 plus the job number, so the first job in a run
                // gives 6001.
                unit.mainPid = stop ? 0 : 6000 + job;
            }
            SendProperties(id);
            QDBusMessage removed =
                QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("JobRemoved"));
            removed << job << QVariant::fromValue(QDBusObjectPath(jobPath)) << id << result;
            m_bus.send(removed);
        });
        return true;
    }

public:
    // Requests to /control land here. Unknown members return false and get no reply from this
    // method.
    bool HandleControl(const QDBusMessage& message) {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (member == QLatin1String("Calls"))
            return Reply(message, {m_calls});
        if (member == QLatin1String("RequireAuthorisation")) {
            // (deny): jobs need polkit's consent, which the user gives or refuses
            m_requireAuth = true;
            m_denyAuth = args.value(0).toBool();
            return Reply(message, {});
        }
        if (member == QLatin1String("Prompts"))
            return Reply(message, {m_prompts});
        if (member == QLatin1String("SetState")) {
            // (unit, active state, main pid)
            const QString id = args.value(0).toString();
            // operator[] creates a unit with default fields when the id is new.
            m_units[id].activeState = args.value(1).toString();
            m_units[id].mainPid = args.value(2).toUInt();
            SendProperties(id);
            return Reply(message, {});
        }
        if (member == QLatin1String("Load")) {
            // (unit, description[, load state]): a unit systemd has just loaded
            const QString id = args.value(0).toString();
            // This can create a new unit or revive an unloaded one. The description is always
            // overwritten, the load state only when a third argument is given, and an empty file
            // state becomes "static". UnitNew then announces the unit.
            Unit& unit = m_units[id];
            unit.loaded = true;
            if (args.size() > 2)
                unit.loadState = args.value(2).toString();
            unit.description = args.value(1).toString();
            if (unit.fileState.isEmpty())
                unit.fileState = QStringLiteral("static");
            QDBusMessage signal =
                QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("UnitNew"));
            signal << id << QVariant::fromValue(QDBusObjectPath(PathOf(id)));
            m_bus.send(signal);
            return Reply(message, {});
        }
        if (member == QLatin1String("Populate")) {
            // (count): as many services again, every other one installed but not loaded
            const int count = args.value(0).toInt();
            for (int i = 0; i < count; ++i) {
                // Ids are zero-padded to at least four digits: "bulk-0000.service" up to
                // "bulk-1999.service" for a count of 2000.
                const QString id =
                    QStringLiteral("bulk-%1.service").arg(i, 4, 10, QLatin1Char('0'));
                Unit& unit = m_units[id];
                // Every bulk unit gets a file path, so the "*.service" listing returns all of
                // them.
                unit.filePath = m_unitDir + QLatin1Char('/') + id;
                if (i % 2 == 0) {
                    unit.description = QStringLiteral("Bulk service %1").arg(i);
                    unit.activeState = QStringLiteral("active");
                    unit.fileState = QStringLiteral("enabled");
                    unit.mainPid = 10000 + i;
                    unit.command = {QStringLiteral("/usr/bin/bulk"), QStringLiteral("-k"),
                                    QStringLiteral("group%1").arg(i)};
                    continue;
                }
                // Odd units are not loaded, so the manager lists only their file state; the file
                // written here gives file-reading code a description and command to find.
                unit.loaded = false;
                unit.fileState = QStringLiteral("disabled");
                QFile file(unit.filePath);
                file.open(QIODevice::WriteOnly);
                file.write(QStringLiteral("[Unit]\nDescription=Bulk installed %1\n[Service]\n"
                                          "ExecStart=/usr/bin/bulk -k group%1\n")
                               .arg(i)
                               .toUtf8());
            }
            return Reply(message, {});
        }
        if (member == QLatin1String("Describe")) {
            // (count): the loaded bulk services take new descriptions in another
            // order, all at once, as systemd announces them after a reload
            const int count = args.value(0).toInt();
            for (int i = 0; i < count; i += 2) {
                const QString id =
                    QStringLiteral("bulk-%1.service").arg(i, 4, 10, QLatin1Char('0'));
                Unit& unit = m_units[id];
                // Descriptions become a permuted number padded to five digits. With count 2000 and
                // i = 2, 15838 % 2001 = 1831, giving "Moved 01831", so they no longer sort in the
                // same order as the ids.
                unit.description = QStringLiteral("Moved %1")
                                       .arg((i * 7919) % (count + 1), 5, 10, QLatin1Char('0'));
                QDBusMessage changed = QDBusMessage::createSignal(
                    PathOf(id), kProperties, QStringLiteral("PropertiesChanged"));
                changed << kUnitInterface
                        << QVariantMap{{QStringLiteral("Description"), unit.description}}
                        << QStringList();
                m_bus.send(changed);
            }
            return Reply(message, {});
        }
        if (member == QLatin1String("Unload")) {
            const QString id = args.value(0).toString();
            Unit& unit = m_units[id];
            // The unit stays in the map, so ListUnitFiles still lists it if it has a file, and
            // Load can bring it back. transient has no file path, so it leaves both lists.
            unit.loaded = false;
            unit.activeState = QStringLiteral("inactive");
            unit.mainPid = 0;
            QDBusMessage signal =
                QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("UnitRemoved"));
            signal << id << QVariant::fromValue(QDBusObjectPath(PathOf(id)));
            m_bus.send(signal);
            return Reply(message, {});
        }
        return false;
    }

    QDBusConnection m_bus;
    QString m_unitDir;
    // A map keyed by id, so every listing comes out sorted by id.
    std::map<QString, Unit> m_units;
    QHash<QString, QString> m_idOfPath;
    QStringList m_calls;
    // Starts at 0 and is incremented before use, so job numbers begin at 1.
    quint32 m_nextJob = 0;
    bool m_requireAuth = false;
    bool m_denyAuth = false;
    bool m_authorised = false;
    int m_prompts = 0;  // questions polkit would have put to the user
};

// The test's handle on the fake, on its own object path.
class Control : public QDBusVirtualObject {
public:
    // Registered without SubPath, so only calls to /control itself reach it.
    explicit Control(FakeSystemd& fake) : m_fake(fake) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        return m_fake.HandleControl(message);
    }

private:
    FakeSystemd& m_fake;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A missing argument exits with 2, kept apart from the status 1 used for bus failures below.
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_systemd BUS_ADDRESS UNIT_FILE_DIR\n");
        return 2;
    }
    // These registrations must come before any reply, so that QVariant::fromValue of these types
    // marshals them as D-Bus structs and arrays.
    qDBusRegisterMetaType<ExecCommand>();
    qDBusRegisterMetaType<QList<ExecCommand>>();
    qDBusRegisterMetaType<UnitRow>();
    qDBusRegisterMetaType<QList<UnitRow>>();
    qDBusRegisterMetaType<UnitFileRow>();
    qDBusRegisterMetaType<QList<UnitFileRow>>();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]),
                                                        QStringLiteral("fake-systemd"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_systemd: no bus\n");
        return 1;
    }
    FakeSystemd fake(bus, QString::fromLocal8Bit(argv[2]));
    Control control(fake);
    // The service name is claimed last, so a client that sees org.freedesktop.systemd1 appear
    // finds both objects already in place.
    if (!bus.registerVirtualObject(kManagerPath, &fake, QDBusConnection::SubPath) ||
        !bus.registerVirtualObject(QStringLiteral("/control"), &control) ||
        !bus.registerService(QStringLiteral("org.freedesktop.systemd1"))) {
        std::fprintf(stderr, "fake_systemd: cannot register: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    // Runs until the process is ended from outside, as PrivateBus::Stop does.
    return app.exec();
}
