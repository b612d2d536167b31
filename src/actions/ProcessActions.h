#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "actions/ActionTexts.h"
#include "platform/ProcessControl.h"
#include "platform/SysPaths.h"
#include "platform/WindowControl.h"

class QMenu;
class QWidget;

namespace kestrin {

class ProcessTable;
struct ProcessRecord;

// What the user can do to a process or to one of its windows, shared by every list
// that shows processes. Each action names its process by the record's handle (PID
// and start time), never by a row; it asks before anything that can lose data and
// says clearly why a request failed. A process that has just ended is no failure.
class ProcessActions : public QObject {
    Q_OBJECT
public:
    static constexpr int kGraceMs = 5000;

    // `owner` parents the dialogs; `table` gives the parent links for process trees.
    ProcessActions(QWidget* owner, const ProcessTable* table, platform::SysPaths paths = {});

    void SetTable(const ProcessTable* table) { m_table = table; }
    // How long a process may take to end before the next step (tests shorten it).
    void SetGracePeriod(int milliseconds) { m_graceMs = milliseconds; }
    // The program that carries out a request as the administrator: this one, unless a
    // test that is not this program names it.
    void SetHelperProgram(const QString& path) { m_helperProgram = path; }

    // False for the idle and system rows, which no one can end.
    bool CanEnd(const ProcessRecord* record) const;
    // Disables what cannot apply to the record and marks its priority class, in a
    // menu built from a row menu resource. Null record: everything is disabled.
    void PrepareMenu(QMenu* menu, const ProcessRecord* record) const;
    // Carries out a command of the row menus; false for a command that is not one of
    // the process actions (the view handles those).
    bool Run(unsigned command, const ProcessRecord* record, bool offerKill);

    // After a confirmation: the process's windows are asked to close, and whatever
    // still runs after the grace period is asked to end; with `offerKill`, a process
    // still running a grace period later is offered "Kill now".
    void EndTask(const ProcessRecord& record, bool offerKill);
    // The processes of one application, after one confirmation named after the first.
    void EndTasks(const std::vector<std::shared_ptr<ProcessRecord>>& records);
    // After one confirmation: the process and every descendant, children first.
    void EndProcessTree(const ProcessRecord& record);
    void SetPriority(const ProcessRecord& record, platform::PriorityClass priority);
    void SetAffinity(const ProcessRecord& record);
    void ShowProperties(const ProcessRecord& record);
    void SearchOnline(const ProcessRecord& record);
    void OpenFileLocation(const ProcessRecord& record);
    // One window of the process: End task closes only it (its process is asked to end
    // only when the window has not closed within the grace period).
    void EndWindow(const ProcessRecord& record, std::uint32_t window);
    // Acts on the window only while it belongs to the record's process.
    void ControlWindow(const ProcessRecord& record, std::uint32_t window,
                       platform::WindowCommand command);

    // The image path as the process has it now, else as the record last read it.
    // The process as a confirmation names it.
    QString Label(const ProcessRecord& record) const;
    QString CurrentImagePath(const ProcessRecord& record) const;
    // The record's priority class now; Unknown once the process has ended.
    platform::PriorityClass CurrentPriority(const ProcessRecord& record) const;

signals:
    // The process's priority class was changed.
    void priorityChanged(std::uint64_t serial);

private:
    bool Confirm(const QString& text, const QString& accept);
    // Says why the request failed; offers to run it as the administrator where that
    // can help. Silent for a process that has ended.
    void ReportFailure(ActionKind kind, const QString& name, const platform::ControlResult& result,
                       std::optional<platform::AdministratorRequest> retry);
    void RetryAsAdministrator(ActionKind kind, const QString& name,
                              const platform::AdministratorRequest& request);
    // The failure message box with `reason` below the text; with `offerRetry`, a
    // "Retry as administrator" button. Returns whether that button was chosen. The
    // object name tells a failure apart from a refused retry.
    bool ShowFailure(ActionKind kind, const QString& name, const QString& reason, bool offerRetry,
                     const QString& objectName);
    void StartEndRun(const ProcessRecord& record, std::vector<std::uint32_t> windows,
                     std::optional<std::uint32_t> onlyWindow, bool offerKill);
    std::vector<std::uint32_t> WindowsOf(std::uint32_t pid) const;
    platform::AdministratorRequest RequestFor(const ProcessRecord& record) const;

    QPointer<QWidget> m_owner;
    const ProcessTable* m_table;
    platform::SysPaths m_paths;
    std::optional<std::uint32_t> m_systemPid;
    int m_graceMs = kGraceMs;
    QString m_helperProgram;
};

}  // namespace kestrin
