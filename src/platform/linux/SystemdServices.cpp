/*
 * Keeps the list of systemd services on the system bus and runs start, stop and restart jobs on
 * them. Refresh subscribes to the manager, lists the loaded units, asks for each unit's
 * properties, and lists unit files to add services that are not loaded; those units' files are
 * read on one worker thread. A pending count, decremented in Settle, emits listed once every one
 * of these answers is in. After that, changes are published one row at a time through changed and
 * removed. A generation number drops answers left over from an earlier Refresh. Job calls return a
 * job path, and the manager's JobRemoved signal gives the result; results that arrive before the
 * call's answer wait in m_earlyResults.
 */
#include "platform/linux/SystemdServices.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <algorithm>

#include "platform/linux/SystemdJobs.h"
#include "platform/linux/SystemdStates.h"

namespace kestrin::platform {

using systemd::ActionVerb;
using systemd::IsRefusal;
using systemd::LastJournalLine;
using systemd::ResultText;

namespace {

// The manager's bus name, object path and interfaces, and the suffix of the units listed.
const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString kServiceInterface = QStringLiteral("org.freedesktop.systemd1.Service");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSuffix = QStringLiteral(".service");

bool IsListedService(const QString& id) {
    return id.size() > kSuffix.size() && id.endsWith(kSuffix) && !id.contains(QLatin1String("@."));
}

// Assumes IsListedService held: "sshd.service" becomes "sshd".
QString NameOf(const QString& id) {
    return id.left(id.size() - kSuffix.size());
}

// A unit name as a pattern that matches only itself.
QString LiteralPattern(const QString& id) {
    // Escapes the glob characters so that "a*b.service" becomes "a\*b.service" and matches no
    // other unit.
    QString pattern;
    for (const QChar c : id) {
        if (QStringLiteral("*?[]\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

// The first command of an ExecStart property, its arguments joined by blanks.
QString ExecCommand(const QVariant& value) {
    // ExecStart is expected to arrive as a marshalled argument with this exact signature; anything
    // else gives an empty command.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(sasbttttuii)"))
        return {};
    QString command;
    bool first = true;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString path;
        QStringList argv;
        bool ignoreFailure = false;
        qulonglong times[4] = {};
        uint pid = 0;
        int code = 0;
        int status = 0;
        arg.beginStructure();
        // Every field is read so that the stream moves on to the next struct, even though only the
        // first entry's argv, or its path when argv is empty, is kept.
        arg >> path >> argv >> ignoreFailure >> times[0] >> times[1] >> times[2] >> times[3] >>
            pid >> code >> status;
        arg.endStructure();
        if (first)
            command = argv.isEmpty() ? path : argv.join(QLatin1Char(' '));
        first = false;
    }
    arg.endArray();
    return command;
}

// A value that is already a plain map passes through; a marshalled a{sv} is unpacked; any other
// signature gives an empty map.
QVariantMap PropertyMap(const QVariant& value) {
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value.toMap();
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a{sv}"))
        return {};
    return qdbus_cast<QVariantMap>(arg);
}

}  // namespace

// With a bus supplied there is no connector, so a bus that is down is never looked for again.
SystemdServices::SystemdServices(const QDBusConnection& bus, QObject* parent)
    : ServiceSource(parent), m_bus(bus), m_calls(bus) {
    // One thread, so unit-file reads from successive listings run one at a time.
    m_reader.setMaxThreadCount(1);
    if (m_bus.isConnected())
        Attach(m_bus);
}

// Nothing is connected here; the first Refresh starts the connector, and each connection it makes
// is attached and listed afresh.
SystemdServices::SystemdServices(const SysPaths& paths, int retryMs, QObject* parent)
    : ServiceSource(parent),
      m_bus(QString()),
      m_calls(m_bus),
      m_connector(std::make_unique<SystemBusConnector>(
          QStringLiteral("kestrin-services-system-bus"), paths, retryMs)) {
    m_reader.setMaxThreadCount(1);
    connect(m_connector.get(), &SystemBusConnector::connected, this,
            [this](const QDBusConnection& bus) {
                Attach(bus);
                Refresh();
            });
    connect(m_connector.get(), &SystemBusConnector::unavailable, this, [this] {
        emit failed(
            QStringLiteral("The service manager cannot be reached: there is no system "
                           "bus. Kestrin keeps looking for it."));
    });
    connect(m_connector.get(), &SystemBusConnector::lost, this, &SystemdServices::OnBusLost);
}

// Called for each new connection; the string-based connects route the manager's signals and every
// unit's PropertiesChanged to the handlers below.
void SystemdServices::Attach(const QDBusConnection& bus) {
    m_bus = bus;
    m_calls.SetConnection(bus);
    for (const char* name : {"UnitNew", "UnitRemoved", "JobRemoved"}) {
        m_bus.connect(kSystemd, kManagerPath, kManager, QString::fromLatin1(name), this,
                      SLOT(OnManagerSignal(QDBusMessage)));
    }
    // Every unit's object sends its own; an empty path matches them all.
    m_bus.connect(kSystemd, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(OnPropertiesChanged(QDBusMessage)));
    // systemd taking its name again (a re-exec, a restart) is read afresh.
    m_watcher = std::make_unique<QDBusServiceWatcher>(kSystemd, m_bus,
                                                      QDBusServiceWatcher::WatchForRegistration);
    // The watcher is replaced on each Attach, so only the current connection's watcher is active.
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this,
            [this](const QString&) { Refresh(); });
}

// The rows stay as last known until the bus is back; jobs under way will
// never say how they ended.
void SystemdServices::OnBusLost() {
    // An unnamed, unconnected connection, so the next Refresh asks the connector to look again.
    m_bus = QDBusConnection(QString());
    m_watcher.reset();
    // m_jobs is emptied first, and each job it held is reported as failed.
    const QHash<QString, Job> jobs = std::exchange(m_jobs, {});
    for (const Job& job : jobs) {
        emit actionFinished(job.name, job.action,
                            QStringLiteral("%1 %2 failed: the connection to the service manager "
                                           "was lost.")
                                .arg(ActionVerb(job.action), job.name));
    }
}

// Waits for a file read still running on the worker, whose result would otherwise be posted to a
// destroyed object.
SystemdServices::~SystemdServices() {
    m_reader.waitForDone();
}

QDBusMessage SystemdServices::ManagerCall(const QString& method) const {
    return QDBusMessage::createMethodCall(kSystemd, kManagerPath, kManager, method);
}

void SystemdServices::Refresh() {
    // The connected handler calls Refresh again, so the listing follows once the bus is back.
    if (m_connector && !m_bus.isConnected()) {
        m_connector->Start();  // the listing follows the connection
        return;
    }
    // Bumping the generation makes every answer still due from an earlier listing drop itself.
    const std::uint64_t generation = ++m_generation;
    m_units.clear();
    m_byPath.clear();
    m_bListed = false;
    // The 1 stands for the ListUnitsByPatterns answer; Settle counts it down when that answer has
    // been handled.
    m_nPending = 1;
    // Without a subscription systemd sends no unit signals.
    m_calls.Call(ManagerCall(QStringLiteral("Subscribe")), kQueryTimeout,
                 [](const QDBusMessage&) {});
    QDBusMessage list = ManagerCall(QStringLiteral("ListUnitsByPatterns"));
    list << QStringList() << QStringList{QStringLiteral("*.service")};
    // The callback checks the generation, so a Refresh issued in the meantime makes this answer
    // drop itself.
    m_calls.Call(list, kQueryTimeout, [this, generation](const QDBusMessage& reply) {
        if (generation == m_generation)
            OnUnitsListed(reply);
    });
}

void SystemdServices::OnUnitsListed(const QDBusMessage& reply) {
    // Marking the listing as done keeps Settle from ever emitting listed for it; failed is emitted
    // instead.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != "a(ssssssouso)") {
        m_bListed = true;  // nothing more is coming for this listing
        emit failed(QStringLiteral("The service manager could not be asked for its services: %1")
                        .arg(reply.type() == QDBusMessage::ErrorMessage
                                 ? reply.errorMessage()
                                 : QStringLiteral("unexpected answer")));
        return;
    }
    // Each element holds ten fields in the order of the signature above, and all of them are read
    // to stay aligned.
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString id, description, loadState, activeState, subState, following, jobType;
        QDBusObjectPath path, jobPath;
        uint jobId = 0;
        arg.beginStructure();
        arg >> id >> description >> loadState >> activeState >> subState >> following >> path >>
            jobId >> jobType >> jobPath;
        arg.endStructure();
        // A name something refers to without a unit file is no service of the machine.
        if (!IsListedService(id) || loadState == QLatin1String("not-found"))
            continue;
        Unit& unit = m_units[id];
        unit.info.name = NameOf(id).toStdString();
        unit.info.description = description.toStdString();
        unit.activeState = activeState;
        unit.loadState = loadState;
        // The freezer state is not known yet; it arrives with the unit's properties.
        unit.info.state = systemd::ServiceStateOf(activeState.toStdString(), {});
        unit.path = path.path();
        m_byPath.insert(unit.path, id);
    }
    arg.endArray();
    // Two GetAll calls per unit, each adding one to the pending count while the listing is open.
    // Example: 3 units take the count from 1 to 7, the files call takes it to 8, and the Settle
    // below to 7.
    for (const auto& [id, unit] : m_units)
        FetchUnit(unit.path);

    ++m_nPending;
    const std::uint64_t generation = m_generation;
    QDBusMessage files = ManagerCall(QStringLiteral("ListUnitFilesByPatterns"));
    files << QStringList() << QStringList{QStringLiteral("*.service")};
    m_calls.Call(files, kQueryTimeout, [this, generation](const QDBusMessage& answer) {
        if (generation == m_generation)
            OnUnitFilesListed(answer);
    });
    // Settles the ListUnitsByPatterns answer itself.
    Settle();
}

void SystemdServices::OnUnitFilesListed(const QDBusMessage& reply) {
    // Adds the services that have a unit file but are not loaded, as stopped rows.
    std::vector<std::pair<QString, std::string>> toRead;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "a(ss)") {
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString path, state;
            arg.beginStructure();
            arg >> path >> state;
            arg.endStructure();
            const QString id = QFileInfo(path).fileName();
            // An alias is another name of a unit that is listed under its own.
            if (!IsListedService(id) || state == QLatin1String("alias") || m_units.contains(id))
                continue;
            Unit& unit = m_units[id];
            unit.info.name = NameOf(id).toStdString();
            unit.info.state = kServiceStopped;
            unit.info.startType = systemd::StartTypeOf(state.toStdString());
            // Masked units get no file read, so they keep an empty description and command.
            if (state != QLatin1String("masked"))
                toRead.emplace_back(id, path.toStdString());
        }
        arg.endArray();
    }
    // A unit that is not loaded has its description only in its file; systemd
    // is not asked, as it would have to load it.
    if (!toRead.empty())
        ReadUnitFiles(std::move(toRead));
    // Settles the files answer; an error reply or an unexpected signature adds no rows but still
    // counts down.
    Settle();
}

void SystemdServices::ReadUnitFiles(std::vector<std::pair<QString, std::string>> files) {
    // The pending count holds until the worker's result has been applied on this object's thread.
    ++m_nPending;
    const std::uint64_t generation = m_generation;
    // The task touches only its own copy of the paths; results go back through a queued call, and
    // m_units is touched only there.
    m_reader.start([this, generation, files = std::move(files)] {
        std::vector<std::pair<QString, units::UnitFileFacts>> facts;
        facts.reserve(files.size());
        for (const auto& [id, path] : files)
            facts.emplace_back(id, units::ReadUnitFileFacts(path));
        QMetaObject::invokeMethod(
            this,
            [this, generation, facts = std::move(facts)]() mutable {
                if (generation != m_generation)
                    return;
                for (auto& [id, fact] : facts) {
                    const auto it = m_units.find(id);
                    // A unit that now has an object path was loaded in the meantime, and systemd's
                    // values win over the file's.
                    if (it == m_units.end() || !it->second.path.isEmpty())
                        continue;  // loaded meanwhile: systemd's facts hold
                    it->second.info.description = std::move(fact.description);
                    it->second.info.binaryPath = std::move(fact.execStart);
                    // Before listed is emitted, the rows go out with it; after that, each goes out
                    // on its own as changed.
                    if (m_bListed)
                        Publish(id);
                }
                Settle();
            },
            Qt::QueuedConnection);
    });
}

// Asks for all properties of both interfaces; only while the listing is open do the answers count
// towards listed.
void SystemdServices::FetchUnit(const QString& path) {
    const std::uint64_t generation = m_generation;
    for (const QString& interface : {kUnitInterface, kServiceInterface}) {
        if (!m_bListed)
            ++m_nPending;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kSystemd, path, kProperties, QStringLiteral("GetAll"));
        call << interface;
        m_calls.Call(call, kQueryTimeout, [this, generation, path](const QDBusMessage& reply) {
            if (generation != m_generation)
                return;
            // A path that has been forgotten maps to an empty id, which finds no unit, so the
            // answer is dropped.
            const QString id = m_byPath.value(path);
            const auto it = m_units.find(id);
            // A unit that vanished mid-call keeps what was known of it.
            if (it != m_units.end() && reply.type() == QDBusMessage::ReplyMessage &&
                !reply.arguments().isEmpty()) {
                ApplyProperties(it->second, PropertyMap(reply.arguments().at(0)));
                // A name something asked for without a unit file behind it
                // ("systemctl status nosuch") is no service of the machine.
                if (it->second.loadState == QLatin1String("not-found")) {
                    ForgetUnit(id, path);
                } else if (m_bListed && !it->second.loadState.isEmpty()) {
                    Publish(id);  // once it is known to be one
                }
            }
            // Once the listing is done this is a no-op.
            Settle();
        });
    }
}

// Keys other than these are ignored; the state is recomputed after every batch, even one that
// carried neither ActiveState nor FreezerState.
void SystemdServices::ApplyProperties(Unit& unit, const QVariantMap& properties) const {
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString& key = it.key();
        const QVariant value = it.value();
        if (key == QLatin1String("LoadState")) {
            unit.loadState = value.toString();
        } else if (key == QLatin1String("Description")) {
            unit.info.description = value.toString().toStdString();
        } else if (key == QLatin1String("ActiveState")) {
            unit.activeState = value.toString();
        } else if (key == QLatin1String("FreezerState")) {
            unit.freezerState = value.toString();
        } else if (key == QLatin1String("UnitFileState")) {
            unit.info.startType = systemd::StartTypeOf(value.toString().toStdString());
        } else if (key == QLatin1String("MainPID")) {
            unit.info.pid = value.toUInt();
        } else if (key == QLatin1String("ExecStart")) {
            unit.info.binaryPath = ExecCommand(value).toStdString();
        }
    }
    unit.info.state =
        systemd::ServiceStateOf(unit.activeState.toStdString(), unit.freezerState.toStdString());
}

void SystemdServices::Settle() {
    // After the listing is done, answers no longer count. Otherwise the answer that brings the
    // count to zero sends the list.
    if (m_bListed || --m_nPending > 0)
        return;
    m_bListed = true;
    std::vector<ServiceInfo> services;
    services.reserve(m_units.size());
    for (const auto& [id, unit] : m_units)
        services.push_back(unit.info);
    // Sorted by name, since m_units gives no order that the listing relies on.
    std::sort(services.begin(), services.end(),
              [](const ServiceInfo& a, const ServiceInfo& b) { return a.name < b.name; });
    emit listed(services);
}

void SystemdServices::Publish(const QString& id) {
    const auto it = m_units.find(id);
    if (it != m_units.end())
        emit changed(it->second.info);
}

void SystemdServices::OnManagerSignal(const QDBusMessage& message) {
    // Checked before reading: a sender may put anything in a signal.
    const QList<QVariant> args = message.arguments();
    const QString signature = message.signature();
    if (message.member() == QLatin1String("UnitNew") && signature == QLatin1String("so")) {
        OnUnitNew(args.at(0).toString(), qvariant_cast<QDBusObjectPath>(args.at(1)));
    } else if (message.member() == QLatin1String("UnitRemoved") &&
               signature == QLatin1String("so")) {
        OnUnitRemoved(args.at(0).toString(), qvariant_cast<QDBusObjectPath>(args.at(1)));
    } else if (message.member() == QLatin1String("JobRemoved") &&
               signature == QLatin1String("uoss")) {
        // JobRemoved carries id, job path, unit and result; only the path and the result are used.
        OnJobRemoved(qvariant_cast<QDBusObjectPath>(args.at(1)), args.at(3).toString());
    }
}

// UnitNew also comes for names that are merely referenced; FetchUnit forgets those once LoadState
// reads not-found.
void SystemdServices::OnUnitNew(const QString& id, const QDBusObjectPath& path) {
    if (!IsListedService(id))
        return;
    Unit& unit = m_units[id];
    unit.info.name = NameOf(id).toStdString();
    // A unit loaded again may have a new path, so the old mapping is dropped first.
    if (!unit.path.isEmpty())
        m_byPath.remove(unit.path);
    unit.path = path.path();
    m_byPath.insert(unit.path, id);
    FetchUnit(unit.path);
}

void SystemdServices::OnUnitRemoved(const QString& id, const QDBusObjectPath& path) {
    const auto it = m_units.find(id);
    // A removal for a path the unit no longer has is stale and ignored.
    if (it == m_units.end() || it->second.path != path.path())
        return;
    m_byPath.remove(path.path());
    Unit& unit = it->second;
    unit.path.clear();
    unit.info.pid = 0;
    unit.activeState = QStringLiteral("inactive");
    unit.freezerState.clear();
    unit.info.state = kServiceStopped;
    // Unloaded is not uninstalled: the row stays while its unit file does.
    QDBusMessage files = ManagerCall(QStringLiteral("ListUnitFilesByPatterns"));
    // Asks only for this unit's file state, to tell whether the row should stay.
    files << QStringList() << QStringList{LiteralPattern(id)};
    const std::uint64_t generation = m_generation;
    // Checks the generation and the unit's path again, because the unit may have been relisted or
    // loaded again by the time the answer comes.
    m_calls.Call(files, kQueryTimeout, [this, generation, id](const QDBusMessage& reply) {
        const auto found = m_units.find(id);
        if (generation != m_generation || found == m_units.end() || !found->second.path.isEmpty())
            return;  // loaded again meanwhile
        QString state;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "a(ss)") {
            const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
            arg.beginArray();
            while (!arg.atEnd()) {
                QString path, fileState;
                arg.beginStructure();
                arg >> path >> fileState;
                arg.endStructure();
                // The answer lists file paths, and only the one whose file name is this unit's id
                // counts.
                if (QFileInfo(path).fileName() == id)
                    state = fileState;
            }
            arg.endArray();
        } else if (reply.type() == QDBusMessage::ErrorMessage) {
            Publish(id);  // cannot tell: keep the row, stopped
            return;
        }
        // No file, or only an alias, means the service is gone from the machine.
        if (state.isEmpty() || state == QLatin1String("alias")) {
            ForgetUnit(id, {});
            return;
        }
        found->second.info.startType = systemd::StartTypeOf(state.toStdString());
        Publish(id);
    });
    // The row goes out as stopped at once, and again when the file state is known.
    if (m_bListed)
        Publish(id);
}

void SystemdServices::ForgetUnit(const QString& id, const QString& path) {
    if (!path.isEmpty())
        m_byPath.remove(path);
    // removed is emitted only for a row that existed and only after listed, so the listing's
    // receivers never hear of rows they were not sent.
    if (m_units.erase(id) != 0 && m_bListed)
        emit removed(NameOf(id));
}

void SystemdServices::OnPropertiesChanged(const QDBusMessage& message) {
    // Signals from paths of units not held here are dropped.
    const QString id = m_byPath.value(message.path());
    const auto it = m_units.find(id);
    if (it == m_units.end() || message.signature() != QLatin1String("sa{sv}as"))
        return;
    const QList<QVariant> args = message.arguments();
    const QString interface = args.at(0).toString();
    // Only these two interfaces carry the properties used.
    if (interface != kUnitInterface && interface != kServiceInterface)
        return;
    ApplyProperties(it->second, PropertyMap(args.at(1)));
    // A property sent without its value has to be asked for.
    static const QStringList kWanted = {
        QStringLiteral("Description"),  QStringLiteral("ActiveState"),
        QStringLiteral("FreezerState"), QStringLiteral("UnitFileState"),
        QStringLiteral("MainPID"),      QStringLiteral("ExecStart")};
    // Any wanted property sent without a value makes both interfaces be fetched again.
    const QStringList invalidated = args.at(2).toStringList();
    if (std::any_of(invalidated.begin(), invalidated.end(),
                    [](const QString& name) { return kWanted.contains(name); })) {
        FetchUnit(message.path());
    }
    if (m_bListed && !it->second.loadState.isEmpty())
        Publish(id);
}

void SystemdServices::Control(const QString& name, ServiceAction action) {
    SendJob(name, action, true, {});
}

void SystemdServices::ControlAll(const QStringList& names, ServiceAction action) {
    if (names.isEmpty())
        return;
    // Only the first job may prompt; the rest are sent once it is answered, and if polkit refused,
    // they are sent without prompting so the user is not asked again.
    SendJob(names.first(), action, true, [this, rest = names.mid(1), action](bool refused) {
        // Refused: the others are not asked for again, and fail saying why.
        for (const QString& name : rest)
            SendJob(name, action, !refused, {});
    });
}

void SystemdServices::SendJob(const QString& name, ServiceAction action, bool interactive,
                              std::function<void(bool)> answered) {
    static const QString kMethods[] = {QStringLiteral("StartUnit"), QStringLiteral("StopUnit"),
                                       QStringLiteral("RestartUnit")};
    // The action's numeric value picks the method from this array.
    QDBusMessage call = ManagerCall(kMethods[static_cast<int>(action)]);
    // "replace" is systemd's job mode for a job that takes over a conflicting one already queued.
    call << name + kSuffix << QStringLiteral("replace");
    // polkit may ask the user whether this is allowed.
    call.setInteractiveAuthorizationAllowed(interactive);
    // Counts job calls not yet answered; while any are out, JobRemoved results for unknown jobs
    // are kept in case they are ours.
    ++m_nJobCalls;
    m_calls.Call(call, kJobCallTimeout,
                 [this, name, action, answered = std::move(answered)](const QDBusMessage& reply) {
                     --m_nJobCalls;
                     OnJobCallAnswered(name, action, reply);
                     if (answered)
                         answered(IsRefusal(reply));
                 });
}

void SystemdServices::OnJobCallAnswered(const QString& name, ServiceAction action,
                                        const QDBusMessage& reply) {
    const Job job{name, action};
    // An error reply, or a reply carrying no job path, is reported at once, since no JobRemoved
    // will follow for a job that never came to be.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        emit actionFinished(name, action,
                            reply.errorMessage().isEmpty()
                                ? QStringLiteral("%1 %2 failed: no answer from the service "
                                                 "manager.")
                                      .arg(ActionVerb(action), name)
                                : QStringLiteral("%1 %2 failed: %3")
                                      .arg(ActionVerb(action), name, reply.errorMessage()));
        return;
    }
    const QString jobPath = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
    m_jobs.insert(jobPath, job);
    // The job already ended before its call was answered, so it finishes now.
    if (m_earlyResults.contains(jobPath))
        FinishJob(jobPath, m_earlyResults.take(jobPath));
    // With no call outstanding, results still kept belong to other clients' jobs and are dropped.
    if (m_nJobCalls == 0)
        m_earlyResults.clear();
}

void SystemdServices::OnJobRemoved(const QDBusObjectPath& job, const QString& result) {
    if (m_jobs.contains(job.path())) {
        FinishJob(job.path(), result);
    } else if (m_nJobCalls > 0) {
        m_earlyResults.insert(job.path(), result);  // its call's answer is still on the way
    }
}

void SystemdServices::FinishJob(const QString& jobPath, const QString& result) {
    const Job job = m_jobs.take(jobPath);
    // The unit's properties are fetched again so that its row shows the state the job left.
    const auto it = m_units.find(job.name + kSuffix);
    if (it != m_units.end() && !it->second.path.isEmpty())
        FetchUnit(it->second.path);
    // "done" is reported with an empty message; every other result gets a reason.
    if (result == QLatin1String("done")) {
        emit actionFinished(job.name, job.action, QString());
        return;
    }
    ReportFailure(job, ResultText(result));
}

void SystemdServices::ReportFailure(const Job& job, const QString& reason) {
    const QString text =
        QStringLiteral("%1 %2 failed: %3.").arg(ActionVerb(job.action), job.name, reason);
    // The unit's last journal line, if any, follows the reason after a blank line.
    LastJournalLine(this, job.name + kSuffix, [this, job, text](const QString& line) {
        emit actionFinished(job.name, job.action,
                            line.isEmpty() ? text : text + QStringLiteral("\n\n") + line);
    });
}

}  // namespace kestrin::platform
