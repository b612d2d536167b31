/*
 * Carries out the row-menu commands on a listed process: Run maps a command id to one handler, and
 * PrepareMenu enables the entries and marks the current priority before the menu shows. Each
 * handler checks CanEnd or the idle PID, asks for confirmation where the action ends or lowers
 * something, then calls the platform layer with the record's process handle so it acts on that
 * process alone. Ending is handed to self-deleting EndTaskRun objects, or signalled directly for a
 * tree. Failures go through ReportFailure, which can offer a retry through an administrator helper
 * process started asynchronously by RetryAsAdministrator.
 */
#include "actions/ProcessActions.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <unordered_map>

#include "actions/CProcessPropertiesDlg.h"
#include "actions/CSetAffinityDlg.h"
#include "actions/EndTaskRun.h"
#include "actions/PriorityCommands.h"
#include "actions/ProcessTree.h"
#include "platform/FileManager.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessQueries.h"
#include "platform/TopLevelWindows.h"
#include "procinfo/ProcessFormats.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "ui/FailureBox.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"
#include "ui/PlainText.h"
#include "ui/WebSearch.h"

namespace kestrin {
namespace {

// pkexec's own exit codes: the user dismissed the prompt, or may not act as administrator.
constexpr int kPromptDismissed = 126;
constexpr int kNotAuthorized = 127;

// Linear search of a short id list; true when id is any of them.
bool IsOneOf(unsigned id, std::initializer_list<unsigned> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Each list holds the three ids that lead to the same handler.
const std::initializer_list<unsigned> kEndCommands = {cmd::kProcessEndTask, cmd::kEndProcess,
                                                      cmd::kUserProcessEndTask};
const std::initializer_list<unsigned> kPropertiesCommands = {
    cmd::kProperties, cmd::kProcessProperties, cmd::kUserProcessProperties};
const std::initializer_list<unsigned> kSearchCommands = {
    cmd::kSearchOnline, cmd::kProcessSearchOnline, cmd::kUserProcessSearchOnline};
const std::initializer_list<unsigned> kLocationCommands = {
    cmd::kOpenFileLocation, cmd::kProcessOpenFileLocation, cmd::kUserProcessOpenFileLocation};

// Every message box of this class takes the application name as its title.
QString Title() {
    return QCoreApplication::applicationName();
}

// The last line a program wrote, without the blanks around it.
QString LastLine(const QByteArray& output) {
    // Trimming first drops the trailing newline, so for "warning\nNot authorized\n" the split
    // gives "warning" and "Not authorized", and the result is "Not authorized".
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed());
}

}  // namespace

// The system process's PID is looked up once here; when none is found, CanEnd excludes the idle
// PID alone.
ProcessActions::ProcessActions(QWidget* owner, const ProcessTable* table, platform::SysPaths paths)
    : QObject(owner),
      m_owner(owner),
      m_table(table),
      m_paths(std::move(paths)),
      m_systemPid(platform::SystemProcessId(m_paths)) {}

// False for a null record, the idle PID and the system PID; every ending, priority and affinity
// action starts with this check.
bool ProcessActions::CanEnd(const ProcessRecord* record) const {
    return record && record->pid != platform::kIdlePid &&
           !(m_systemPid && record->pid == *m_systemPid);
}

// Properties and file location stay enabled for the system process, which CanEnd excludes; search
// is enabled for any record, the idle one included.
void ProcessActions::PrepareMenu(QMenu* menu, const ProcessRecord* record) const {
    const bool real = CanEnd(record);
    const auto enable = [menu](std::initializer_list<unsigned> ids, bool on) {
        for (const unsigned id : ids) {
            if (QAction* action = FindMenuAction(menu, id))
                action->setEnabled(on);
        }
    };
    enable(kEndCommands, real);
    enable({cmd::kEndProcessTree, cmd::kSetAffinity}, real);
    enable(kPropertiesCommands, record && record->pid != platform::kIdlePid);
    enable(kSearchCommands, record != nullptr);
    enable(kLocationCommands, record && record->pid != platform::kIdlePid);

    // The six classes are one choice, marked at the process's class now.
    const std::optional<unsigned> current =
        real ? CommandOfPriority(CurrentPriority(*record)) : std::nullopt;
    // Parented to the menu, so the group goes with it; ExclusiveOptional lets no entry be checked,
    // as happens when the class is unknown or the row may not be changed.
    auto* group = new QActionGroup(menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Walks every id from the Realtime entry to the Low entry; an id with no action in this menu
    // is skipped.
    for (unsigned id = cmd::kPriorityRealtime; id <= cmd::kPriorityLow; ++id) {
        if (QAction* action = FindMenuAction(menu, id)) {
            action->setCheckable(true);
            action->setActionGroup(group);
            // An empty current compares unequal to every id, leaving all six unchecked.
            action->setChecked(current == id);
            action->setEnabled(real);
        }
    }
}

// Returns false only for ids it does not handle, so the caller can pass them on; a known command
// with no record counts as handled and does nothing.
bool ProcessActions::Run(unsigned command, const ProcessRecord* record, bool offerKill) {
    const bool known = IsOneOf(command, kEndCommands) || IsOneOf(command, kPropertiesCommands) ||
                       IsOneOf(command, kSearchCommands) || IsOneOf(command, kLocationCommands) ||
                       command == cmd::kEndProcessTree || command == cmd::kSetAffinity ||
                       PriorityOfCommand(command).has_value();
    if (!known)
        return false;
    if (!record)
        return true;
    if (IsOneOf(command, kEndCommands)) {
        EndTask(*record, offerKill);
    } else if (command == cmd::kEndProcessTree) {
        EndProcessTree(*record);
    } else if (const auto priority = PriorityOfCommand(command)) {
        SetPriority(*record, *priority);
    } else if (command == cmd::kSetAffinity) {
        SetAffinity(*record);
    } else if (IsOneOf(command, kPropertiesCommands)) {
        ShowProperties(*record);
    } else if (IsOneOf(command, kSearchCommands)) {
        SearchOnline(*record);
    } else {
        // Only the location commands reach this branch, since the known check above admits nothing
        // else.
        OpenFileLocation(*record);
    }
    return true;
}

// Modal; true only when the accept button was clicked, so Cancel, Escape or closing the box all
// count as no.
bool ProcessActions::Confirm(const QString& text, const QString& accept) {
    QMessageBox box(QMessageBox::Warning, Title(), {}, QMessageBox::NoButton, m_owner);
    box.setObjectName(QStringLiteral("confirmBox"));
    box.setTextFormat(Qt::PlainText);  // it names a process, which names itself
    box.setText(text);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    box.setEscapeButton(box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

// Only switchable top-level windows of that PID; when there are none, EndTaskRun::Start asks
// nothing and goes straight to the end signal.
std::vector<std::uint32_t> ProcessActions::WindowsOf(std::uint32_t pid) const {
    std::vector<std::uint32_t> windows;
    for (const platform::TopLevelWindow& window : platform::TopLevelWindows()) {
        if (window.pid == pid && window.switchable)
            windows.push_back(window.handle);
    }
    return windows;
}

void ProcessActions::EndTask(const ProcessRecord& record, bool offerKill) {
    // CanEnd is tested before asking, so the idle and system processes never get a question.
    if (!CanEnd(&record) || !Confirm(EndConfirmationText(Label(record)), QStringLiteral("End")))
        return;
    StartEndRun(record, WindowsOf(record.pid), std::nullopt, offerKill);
}

void ProcessActions::EndTasks(const std::vector<std::shared_ptr<ProcessRecord>>& records) {
    // One question covers the whole selection and is asked only when the first record passes
    // CanEnd; with several records it names the first by name alone.
    if (records.empty() || !CanEnd(records.front().get()) ||
        !Confirm(EndConfirmationText(records.size() == 1 ? Label(*records.front())
                                                         : records.front()->name),
                 QStringLiteral("End"))) {
        return;
    }
    // Each is named by its handle (PID and start time); one that went meanwhile is skipped.
    for (const std::shared_ptr<ProcessRecord>& record : records) {
        // Null records and ones CanEnd refuses are skipped; none of these runs offers Kill now.
        if (record && CanEnd(record.get()))
            StartEndRun(*record, WindowsOf(record->pid), std::nullopt, false);
    }
}

void ProcessActions::EndWindow(const ProcessRecord& record, std::uint32_t window) {
    if (!CanEnd(&record) || !Confirm(EndConfirmationText(Label(record)), QStringLiteral("End")))
        return;
    // Only this window is asked to close, and as onlyWindow it ends the run once it is gone even
    // if the process goes on.
    StartEndRun(record, {window}, window, false);
}

void ProcessActions::StartEndRun(const ProcessRecord& record, std::vector<std::uint32_t> windows,
                                 std::optional<std::uint32_t> onlyWindow, bool offerKill) {
    // The process may have ended while the question was asked: then there is nothing to do.
    if (record.hProcess.HasExited())
        return;
    // Copied so the failure lambda keeps the name and retry request after the record may be gone.
    const QString name = record.name;
    const platform::AdministratorRequest retry = RequestFor(record);
    // Any program on the display may close any window: what this user may not end,
    // Kestrin does not close either.
    const platform::ControlResult allowed = platform::MayEnd(record.hProcess, m_paths);
    if (!allowed.Ok()) {
        ReportFailure(ActionKind::End, name, allowed, retry);
        return;
    }
    // Share gives the run its own handle, so it keeps naming this process whatever happens to the
    // table row.
    EndTaskRun::Target target{record.hProcess.Share(), record.name, std::move(windows), onlyWindow};
    // Parented to the owner and deleted by itself in Finish; failures it reports reach
    // ReportFailure with the retry request built here.
    auto* run = new EndTaskRun(m_owner, std::move(target), offerKill, m_graceMs,
                               [this, name, retry](const platform::ControlResult& result) {
                                   ReportFailure(ActionKind::End, name, result, retry);
                               });
    run->Start();
}

void ProcessActions::EndProcessTree(const ProcessRecord& record) {
    if (!CanEnd(&record) || !m_table)
        return;
    // Parent links of every listed process; the handles keep each one named.
    std::vector<ProcessLink> links;
    std::unordered_map<std::uint32_t, const ProcessRecord*> records;
    // Rows that cannot be ended or have no handle are left out of the tree; an unknown parent is
    // stored as 0.
    for (int row = 0; row < m_table->Count(); ++row) {
        const ProcessRecord* candidate = m_table->Record(row);
        if (!CanEnd(candidate) || !candidate->hProcess)
            continue;
        const auto parent = platform::ParentProcessId(candidate->pid, m_paths);
        links.push_back({candidate->pid, parent.value_or(0), candidate->hProcess.StartTime()});
        records.emplace(candidate->pid, candidate);
    }
    // The chosen process itself, by its own handle even if the table has moved on.
    std::erase_if(links, [&record](const ProcessLink& link) { return link.pid == record.pid; });
    // Added as a root with parent 0, so whatever the table says of its parent, the walk starts
    // from it.
    links.push_back({record.pid, 0, record.hProcess.StartTime()});
    records[record.pid] = &record;
    // The returned PIDs come from links, so each has an entry in records for the at() calls below.
    const std::vector<std::uint32_t> order = TreeEndOrder(record.pid, links);
    if (!Confirm(EndTreeConfirmationText(Label(record), static_cast<int>(order.size())),
                 QStringLiteral("End process tree")))
        return;
    std::vector<platform::ProcessHandle> handles;
    for (const std::uint32_t pid : order)
        handles.push_back(records.at(pid)->hProcess.Share());
    // Asked one after the other, children first, so no parent restarts a child that
    // is about to end; a process that ended meanwhile is no failure.
    for (const platform::ProcessHandle& handle : handles) {
        const platform::ControlResult result =
            platform::SignalProcess(handle, platform::EndSignal::Terminate, m_paths);
        // The first real failure stops the walk and is reported under the root's name, with no
        // retry offered.
        if (result.error != platform::ControlError::None &&
            result.error != platform::ControlError::NoSuchProcess) {
            ReportFailure(ActionKind::End, record.name, result, std::nullopt);
            return;
        }
    }
}

void ProcessActions::SetPriority(const ProcessRecord& record, platform::PriorityClass priority) {
    if (!CanEnd(&record))
        return;
    // The kernel lets an ordinary user lower a priority but seldom raise it again: ask first.
    const platform::PriorityClass now = CurrentPriority(record);
    // Asks only when the class is known, the new class compares below the current one, and the
    // platform says raising back to the current class would not be allowed.
    if (now != platform::PriorityClass::Unknown && priority < now &&
        !platform::MayRaisePriorityTo(record.hProcess, now, m_paths) &&
        !Confirm(
            LowerPriorityText(Label(record), PriorityClassName(priority), PriorityClassName(now)),
            QStringLiteral("Lower priority"))) {
        return;
    }
    const platform::ControlResult result =
        platform::SetPriorityClass(record.hProcess, priority, m_paths);
    if (result.Ok()) {
        // Carries the record's serial so listeners can refresh that row.
        emit priorityChanged(record.serial);
        return;
    }
    platform::AdministratorRequest retry = RequestFor(record);
    // The retry request repeats the same class for the administrator helper.
    retry.kind = platform::AdministratorRequest::Kind::Priority;
    retry.priority = priority;
    ReportFailure(ActionKind::Priority, record.name, result, retry);
}

void ProcessActions::SetAffinity(const ProcessRecord& record) {
    if (!CanEnd(&record))
        return;
    const std::vector<unsigned> allowed = platform::ProcessAffinity(record.hProcess, m_paths);
    if (allowed.empty())
        return;  // it has ended
    // Modal; the dialog enables OK only while one or more processors are checked, so chosen is
    // never empty.
    CSetAffinityDlg dialog(record.name, platform::LogicalProcessors(m_paths), allowed, m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::vector<unsigned> chosen = dialog.Chosen();
    const platform::ControlResult result =
        platform::SetProcessAffinity(record.hProcess, chosen, m_paths);
    if (result.Ok())
        return;
    platform::AdministratorRequest retry = RequestFor(record);
    retry.kind = platform::AdministratorRequest::Kind::Affinity;
    // The retry request carries the processors chosen.
    retry.cpus = chosen;
    ReportFailure(ActionKind::Affinity, record.name, result, retry);
}

void ProcessActions::ShowProperties(const ProcessRecord& record) {
    if (record.pid == platform::kIdlePid)
        return;
    // Non-modal and deleted on close, so several property windows can be open at once; the image
    // path is re-read while the process runs.
    auto* dialog = new CProcessPropertiesDlg(record, CurrentImagePath(record), m_paths, m_owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ProcessActions::SearchOnline(const ProcessRecord& record) {
    // The program's file name and what it calls itself, once when they agree.
    QString query = record.name;
    if (!record.description.isEmpty() && record.description != record.name)
        query += QLatin1Char(' ') + record.description;
    // Qualified, because the unqualified name would find this member function instead of the free
    // one.
    kestrin::SearchOnline(m_owner, query);
}

void ProcessActions::OpenFileLocation(const ProcessRecord& record) {
    const QString path = record.pid == platform::kIdlePid ? QString() : CurrentImagePath(record);
    // The reporter holds the owner through a QPointer, so it sees null rather than a dangling
    // widget if the owner is gone when it is called.
    const auto tell = [owner = QPointer<QWidget>(m_owner)](const QString& reason) {
        kestrin::ShowFailure(owner, QStringLiteral("Unable to open the file location."), reason);
    };
    if (!platform::ShowInFileManager(path, tell)) {
        // Reached when ShowInFileManager returns false: an empty path means no location is known,
        // otherwise the file is reported gone.
        tell(path.isEmpty() ? QStringLiteral("The location of %1 is not known.").arg(record.name)
                            : QStringLiteral("%1 no longer exists.").arg(path));
    }
}

void ProcessActions::ControlWindow(const ProcessRecord& record, std::uint32_t window,
                                   platform::WindowCommand command) {
    // The owner's PID and start time keep the command from reaching a window that another process
    // now holds.
    platform::ControlWindow(window, command,
                            platform::WindowOwner{record.pid, record.hProcess.StartTime()});
}

QString ProcessActions::Label(const ProcessRecord& record) const {
    // The third argument is true when more than one listed process shares this name.
    return ProcessLabel(record.name, record.pid, m_table && m_table->CountNamed(record.name) > 1);
}

QString ProcessActions::CurrentImagePath(const ProcessRecord& record) const {
    // Read by PID, so it counts only while the record's process is known to live.
    const std::string now = platform::ProcessImagePath(record.pid, m_paths);
    // The fresh path is used only when the handle shows the process still alive after the read;
    // otherwise the path stored in the record.
    if (!now.empty() && record.hProcess && !record.hProcess.HasExited())
        return QString::fromStdString(now);
    return record.imagePath;
}

platform::PriorityClass ProcessActions::CurrentPriority(const ProcessRecord& record) const {
    // Read by PID before the handle check, so a class is returned only if the process was still
    // alive after it was read; otherwise Unknown.
    const platform::PriorityClass priority = platform::ProcessPriorityClass(record.pid, m_paths);
    if (!record.hProcess || record.hProcess.HasExited())
        return platform::PriorityClass::Unknown;
    return priority;
}

platform::AdministratorRequest ProcessActions::RequestFor(const ProcessRecord& record) const {
    // Names the process by PID and start time, the same pair the handles use; callers fill in kind
    // and target.
    platform::AdministratorRequest request;
    request.pid = record.pid;
    request.startTime = record.hProcess.StartTime();
    return request;
}

void ProcessActions::ReportFailure(ActionKind kind, const QString& name,
                                   const platform::ControlResult& result,
                                   std::optional<platform::AdministratorRequest> retry) {
    // Both a success and a vanished process stay silent.
    if (result.error == platform::ControlError::NoSuchProcess || result.Ok())
        return;  // it has just ended: the list drops it on its own
    platform::ControlResult shown = result;
    // Refused on one's own process (a higher priority, say): only an administrator can.
    if (shown.owner == platform::ProcessUserName(platform::CurrentProcessId(), m_paths))
        shown.owner.clear();
    // Retry is offered only for a permission refusal, when the caller built a request and the
    // platform can run the helper.
    const bool offerRetry = retry && result.error == platform::ControlError::PermissionDenied &&
                            platform::CanRetryAsAdministrator();
    // ShowFailure returns true only when the retry button exists and was clicked, which happens
    // only when retry is set.
    if (ShowFailure(kind, name, FailureReason(shown), offerRetry, QStringLiteral("failureBox")))
        RetryAsAdministrator(kind, name, *retry);
}

bool ProcessActions::ShowFailure(ActionKind kind, const QString& name, const QString& reason,
                                 bool offerRetry, const QString& objectName) {
    QMessageBox box(QMessageBox::Warning, Title(), FailureText(kind, name), QMessageBox::NoButton,
                    m_owner);
    box.setObjectName(objectName);
    box.setInformativeText(reason);
    MakeTextsPlain(box);  // the process names itself; the reason may quote others
    WidenMessageBox(box);
    QPushButton* again = nullptr;
    if (offerRetry)
        again = box.addButton(QStringLiteral("Retry as administrator"), QMessageBox::AcceptRole);
    // Close is both default and escape, so Enter or Escape never starts the administrator retry.
    QPushButton* close = box.addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    box.exec();
    return again && box.clickedButton() == again;
}

void ProcessActions::RetryAsAdministrator(ActionKind kind, const QString& name,
                                          const platform::AdministratorRequest& request) {
    // Falls back to this application's own executable as the helper when none is set.
    const QString program =
        m_helperProgram.isEmpty() ? QCoreApplication::applicationFilePath() : m_helperProgram;
    const std::vector<std::string> argv =
        platform::AdministratorCommand(program.toStdString(), request);
    // An empty command means there is no way to run as administrator here, and nothing is shown.
    if (argv.empty())
        return;
    QStringList arguments;
    // argv[0] is the program to start; the rest become its arguments.
    for (std::size_t i = 1; i < argv.size(); ++i)
        arguments << QString::fromStdString(argv[i]);
    // The prompt waits for the user: never on this thread.
    auto* helper = new QProcess(this);
    // Standard input is the null device, so the helper reads end of input at once instead of
    // waiting on this process.
    helper->setStandardInputFile(QProcess::nullDevice());
    const auto refused = [this, kind, name](const QString& why) {
        ShowFailure(kind, name, AdministratorRefusal(why), false,
                    QStringLiteral("administratorRefusalBox"));
    };
    // Only a failure to start is handled here, since then finished never comes; a crash arrives
    // through finished with CrashExit.
    connect(helper, &QProcess::errorOccurred, this,
            [helper, refused](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                helper->deleteLater();
                // Deletion is deferred, so errorString can still be read on the next line.
                refused(helper->errorString());
            });
    connect(helper, &QProcess::finished, this,
            [this, helper, kind, name, refused](int exitCode, QProcess::ExitStatus status) {
                helper->deleteLater();
                // Silent when the user dismissed the prompt or the helper exited with the code of
                // ControlError::None.
                if (status == QProcess::NormalExit &&
                    (exitCode == kPromptDismissed ||
                     exitCode == static_cast<int>(platform::ControlError::None)))
                    return;
                // pkexec could not ask (no authority, no agent) or the user was not let
                // through: a silent button would look broken, so say what pkexec said.
                if (status == QProcess::NormalExit && exitCode == kNotAuthorized) {
                    refused(LastLine(helper->readAllStandardError()));
                    return;
                }
                platform::ControlResult result;
                // A normal exit with a code up to ControlError::Failed is read back as that error;
                // any other code or a crash becomes Failed.
                result.error = status == QProcess::NormalExit &&
                                       exitCode <= static_cast<int>(platform::ControlError::Failed)
                                   ? static_cast<platform::ControlError>(exitCode)
                                   : platform::ControlError::Failed;
                // No retry is offered a second time.
                ReportFailure(kind, name, result, std::nullopt);
            });
    // Returns at once; the lambdas above run when the helper ends.
    helper->start(QString::fromStdString(argv[0]), arguments);
}

}  // namespace kestrin
