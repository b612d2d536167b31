#include "HeadlessCompositor.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>

#include "platform/linux/wayland/WaylandGlobals.h"

namespace {

constexpr int kStartPatienceMs = 20000;

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed()
                                          : QString();
}

uid_t OwnerOf(qint64 pid) {
    struct stat info {};
    if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &info) != 0)
        return static_cast<uid_t>(-1);
    return info.st_uid;
}

qint64 ParentOf(qint64 pid) {
    const QByteArray line = ReadText(QStringLiteral("/proc/%1/stat").arg(pid)).toLatin1();
    const qsizetype close = line.lastIndexOf(") ");
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// Every process below `root`, children before their own children.
QList<qint64> DescendantsOf(qint64 root) {
    QList<qint64> all;
    QList<qint64> parents{root};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    QList<std::pair<qint64, qint64>> links;  // (pid, ppid)
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            links.append({pid, ParentOf(pid)});
    }
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        for (const auto& [pid, ppid] : links) {
            if (ppid == parent && !all.contains(pid)) {
                all.append(pid);
                parents.append(pid);
            }
        }
    }
    return all;
}

// What every program of the session gets: the account's home and runtime folder are the
// session's private one.
QProcessEnvironment AccountEnvironment(const QString& runtimeDir) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), runtimeDir);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runtimeDir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

void EndAndReap(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

void CollectViews(const QJsonObject& node, const QString& workspace,
                  std::vector<HeadlessCompositor::View>& views) {
    const QString type = node.value(QStringLiteral("type")).toString();
    const QString here = type == QLatin1String("workspace")
                             ? node.value(QStringLiteral("name")).toString()
                             : workspace;
    if ((type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
        node.contains(QStringLiteral("pid"))) {
        HeadlessCompositor::View view;
        view.id = node.value(QStringLiteral("id")).toVariant().toLongLong();
        view.appId = node.value(QStringLiteral("app_id")).toString();
        view.xClass = node.value(QStringLiteral("window_properties"))
                          .toObject()
                          .value(QStringLiteral("class"))
                          .toString();
        view.name = node.value(QStringLiteral("name")).toString();
        view.shell = node.value(QStringLiteral("shell")).toString();
        view.pid = node.value(QStringLiteral("pid")).toVariant().toLongLong();
        view.focused = node.value(QStringLiteral("focused")).toBool();
        view.visible = node.value(QStringLiteral("visible")).toBool();
        view.fullscreen = node.value(QStringLiteral("fullscreen_mode")).toInt() != 0;
        view.workspace = here;
        views.push_back(view);
    }
    for (const QString& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue& child : node.value(key).toArray())
            CollectViews(child.toObject(), here, views);
    }
}

}  // namespace

bool HeadlessCompositor::IsInstalled(Kind kind) {
    if (kind == Kind::Weston)
        return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty();
    return !QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("swaymsg")).isEmpty();
}

HeadlessCompositor::HeadlessCompositor(const QString& user, Kind kind)
    : m_user(user), m_kind(kind) {
    m_running = Start();
    if (!m_running)
        Stop();
}

HeadlessCompositor::~HeadlessCompositor() {
    Stop();
}

bool HeadlessCompositor::Start() {
    if (!IsInstalled(m_kind)) {
        m_failure = QStringLiteral("the compositor is not installed (apt-get install sway weston)");
        return false;
    }
    const passwd* account = ::getpwnam(m_user.toLocal8Bit().constData());
    if (!account) {
        m_failure = QStringLiteral("no account ") + m_user;
        return false;
    }
    m_uid = account->pw_uid;
    m_gid = account->pw_gid;
    m_asOther = m_uid != ::geteuid();
    if (m_asOther && ::geteuid() != 0) {
        m_failure = QStringLiteral("running a compositor as another user needs root");
        return false;
    }
    // Xwayland needs the common X socket folder to be root's and open to all (sticky); a
    // folder made by an ordinary user's compositor first would keep every other user's
    // Xwayland out, so root puts it right.
    if (::geteuid() == 0) {
        ::mkdir("/tmp/.X11-unix", 01777);
        if (::chown("/tmp/.X11-unix", 0, 0) != 0 || ::chmod("/tmp/.X11-unix", 01777) != 0) {
            m_failure = QStringLiteral("cannot set up /tmp/.X11-unix");
            return false;
        }
    }
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/kestrin-compositor-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        m_failure = QStringLiteral("no runtime folder");
        return false;
    }
    m_runtimeDir = QString::fromLocal8Bit(folder);
    const QString config = m_runtimeDir + QStringLiteral("/config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_failure = QStringLiteral("cannot write the sway config");
        return false;
    }
    // Xwayland starts with the first X client; its display is set when sway starts.
    file.write(
        "xwayland enable\n"
        "exec printenv DISPLAY > \"$XDG_RUNTIME_DIR/x-display\"\n");
    file.close();
    if (::chmod(folder.constData(), 0700) != 0 || ::chown(folder.constData(), m_uid, m_gid) != 0 ||
        ::chown(config.toLocal8Bit().constData(), m_uid, m_gid) != 0) {
        m_failure = QStringLiteral("cannot hand the runtime folder to ") + m_user;
        return false;
    }

    QProcessEnvironment environment = AccountEnvironment(m_runtimeDir);
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    const QStringList command =
        m_kind == Kind::Sway
            ? QStringList{QStringLiteral("sway"), QStringLiteral("-c"), config}
            : QStringList{QStringLiteral("weston"), QStringLiteral("--backend=headless-backend.so"),
                          QStringLiteral("--socket=wayland-1"), QStringLiteral("--idle-time=0")};
    m_compositor.reset(Launch(command, environment));
    m_compositor->setStandardErrorFile(m_runtimeDir + QStringLiteral("/compositor.log"));
    m_compositor->setStandardOutputFile(QProcess::nullDevice());
    m_compositor->start();
    if (!m_compositor->waitForStarted(5000)) {
        m_failure = QStringLiteral("the compositor did not start");
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    const QDir runtime(m_runtimeDir);
    while (clock.elapsed() < kStartPatienceMs) {
        if (m_compositor->waitForFinished(50)) {
            m_failure = QStringLiteral("the compositor ended at start: ") +
                        ReadText(m_runtimeDir + QStringLiteral("/compositor.log")).right(2000);
            return false;
        }
        if (m_waylandSocket.isEmpty()) {
            for (const QString& name :
                 runtime.entryList({QStringLiteral("wayland-*")}, QDir::System)) {
                if (!name.endsWith(QLatin1String(".lock")))
                    m_waylandSocket = runtime.filePath(name);
            }
        }
        if (m_ipcSocket.isEmpty()) {
            const QStringList ipc =
                runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            if (!ipc.isEmpty())
                m_ipcSocket = runtime.filePath(ipc.first());
        }
        if (m_xDisplay.isEmpty())
            m_xDisplay = ReadText(m_runtimeDir + QStringLiteral("/x-display"));
        // weston opens its socket before its shell takes windows. Headless, it has no
        // seat at all: clients that need one (foot) do not run in it.
        if (m_kind == Kind::Weston && !m_waylandSocket.isEmpty() &&
            kestrin::platform::CompositorOffers(m_waylandSocket.toStdString(), "xdg_wm_base"))
            return true;
        if (!m_waylandSocket.isEmpty() && !m_ipcSocket.isEmpty() && !m_xDisplay.isEmpty() &&
            !Message({QStringLiteral("-t"), QStringLiteral("get_version")}).isEmpty())
            return true;
    }
    m_failure = QStringLiteral("the compositor did not open its sockets in time");
    return false;
}

QProcess* HeadlessCompositor::Launch(const QStringList& command,
                                     const QProcessEnvironment& environment) {
    auto* process = new QProcess;
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(m_runtimeDir);
    if (m_asOther) {
        // setpriv changes the user and then runs the program in its own place.
        process->setProgram(QStringLiteral("setpriv"));
        process->setArguments(QStringList{QStringLiteral("--reuid=%1").arg(m_uid),
                                          QStringLiteral("--regid=%1").arg(m_gid),
                                          QStringLiteral("--clear-groups")} +
                              command);
    } else {
        process->setProgram(command.first());
        process->setArguments(command.mid(1));
    }
    return process;
}

qint64 HeadlessCompositor::Pid() const {
    return m_compositor ? m_compositor->processId() : 0;
}

QProcessEnvironment HeadlessCompositor::ClientEnvironment() const {
    QProcessEnvironment environment = AccountEnvironment(m_runtimeDir);
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QFileInfo(m_waylandSocket).fileName());
    environment.insert(QStringLiteral("SWAYSOCK"), m_ipcSocket);
    if (!m_xDisplay.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), m_xDisplay);
    return environment;
}

qint64 HeadlessCompositor::StartClient(const QStringList& command) {
    if (!m_running || command.isEmpty())
        return 0;
    std::unique_ptr<QProcess> client(Launch(command, ClientEnvironment()));
    client->setStandardOutputFile(QProcess::nullDevice());
    client->setStandardErrorFile(QProcess::nullDevice());
    client->start();
    if (!client->waitForStarted(5000))
        return 0;
    const qint64 pid = client->processId();
    // setpriv is root until it has changed user and started the program.
    QElapsedTimer clock;
    clock.start();
    while (m_asOther && OwnerOf(pid) != m_uid && clock.elapsed() < 5000 &&
           !client->waitForFinished(10)) {
    }
    m_clients.push_back(std::move(client));
    return pid;
}

bool HeadlessCompositor::LetCallerUseX() {
    if (!m_running || m_xDisplay.isEmpty())
        return false;
    if (!m_asOther)
        return true;
    const passwd* caller = ::getpwuid(::geteuid());
    if (!caller || QStandardPaths::findExecutable(QStringLiteral("xhost")).isEmpty())
        return false;
    std::unique_ptr<QProcess> xhost(
        Launch({QStringLiteral("xhost"),
                QStringLiteral("+si:localuser:") + QString::fromLocal8Bit(caller->pw_name)},
               ClientEnvironment()));
    xhost->start();
    return xhost->waitForFinished(15000) && xhost->exitStatus() == QProcess::NormalExit &&
           xhost->exitCode() == 0;
}

void HeadlessCompositor::EndClient(qint64 pid) {
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if ((*it)->processId() == pid || (*it)->state() == QProcess::NotRunning) {
            EndAndReap(**it);
        }
    }
    std::erase_if(m_clients,
                  [](const auto& client) { return client->state() == QProcess::NotRunning; });
}

QByteArray HeadlessCompositor::Message(const QStringList& arguments) const {
    if (m_ipcSocket.isEmpty())
        return {};
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  QStringList{QStringLiteral("-s"), m_ipcSocket} + arguments);
    if (!swaymsg.waitForFinished(10000) || swaymsg.exitCode() != 0)
        return {};
    return swaymsg.readAllStandardOutput();
}

QJsonObject HeadlessCompositor::Tree() const {
    return QJsonDocument::fromJson(Message({QStringLiteral("-t"), QStringLiteral("get_tree")}))
        .object();
}

std::vector<HeadlessCompositor::View> HeadlessCompositor::Views() const {
    std::vector<View> views;
    CollectViews(Tree(), QString(), views);
    return views;
}

bool HeadlessCompositor::WaitForView(const std::function<bool(const View&)>& wanted,
                                     int patienceMs) const {
    QElapsedTimer clock;
    clock.start();
    do {
        for (const View& view : Views()) {
            if (wanted(view))
                return true;
        }
        QThread::msleep(50);
    } while (clock.elapsed() < patienceMs);
    return false;
}

void HeadlessCompositor::Stop() {
    m_running = false;
    for (auto& client : m_clients)
        EndAndReap(*client);
    m_clients.clear();
    if (m_compositor) {
        // Xwayland and the shells of the config's exec outlive sway when left alone.
        // Ended first, while sway still reaps them; sway itself then ends cleanly and
        // removes its sockets and Xwayland's lock.
        if (m_compositor->state() != QProcess::NotRunning) {
            for (const qint64 pid : DescendantsOf(m_compositor->processId()))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        m_compositor->terminate();
        if (!m_compositor->waitForFinished(5000))
            EndAndReap(*m_compositor);
        m_compositor.reset();
    }
    if (!m_runtimeDir.isEmpty()) {
        QDir(m_runtimeDir).removeRecursively();
        m_runtimeDir.clear();
    }
}
