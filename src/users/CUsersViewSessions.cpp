// The Users view's rows: user rows from the sessions, process rows below opened ones.
#include <QPushButton>
#include <algorithm>
#include <unordered_map>

#include "platform/ProcessQueries.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/ResourceTexts.h"
#include "ui/CCoolListCtrl.h"
#include "users/CUsersView.h"
#include "users/UserRowData.h"
#include "users/UserTexts.h"

namespace kestrin {

namespace {
// Shown as the list's empty text only after a listing has arrived and left no rows.
const QString kNoSessions = QStringLiteral("No login sessions are visible");
}

// Without a session source the view acts as if an empty listing had arrived, which switches it to
// one row per account.
void CUsersView::EnumerateSessions() {
    if (m_pSource)
        m_pSource->Refresh();
    else
        OnSessionsListed({});
}

void CUsersView::OnSessionsListed(const std::vector<platform::SessionInfo>& sessions) {
    // A listing replaces what was known: rows of sessions it still has stay as they are
    // (open or not), the others go, new ones are added at the end.
    m_list->SetRedraw(false);
    // Walking from the bottom means a deletion does not move the rows still to be visited; process
    // rows are passed over, and only user rows are checked against the listing.
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (!data || data->state == RS_CHILD)
            continue;
        const std::string& id = UserRow(data)->session.id;
        const bool kept = std::any_of(sessions.begin(), sessions.end(),
                                      [&](const platform::SessionInfo& s) { return s.id == id; });
        if (!kept)
            m_list->DeleteRow(row);
    }
    for (const platform::SessionInfo& session : sessions) {
        const int row = FindSessionRow(session.id);
        // A session that already has a row gets its new data and texts in place, so it keeps its
        // position and its open state.
        if (row >= 0) {
            UserRow(m_model->Data(row))->session = session;
            SetSessionTexts(row, session);
        } else {
            // New sessions are appended, and SortRows below moves them into order.
            AddUserRow(session, m_model->Count());
        }
    }
    // Only the first listing clears the descending flag; later listings keep whatever direction is
    // set.
    if (!m_bListed)
        m_bSortDescending = 0;
    m_bListed = true;
    // Without logind or login records nothing says who is signed in; the accounts
    // that run processes are still worth a row each.
    m_bAccountsOnly = sessions.empty();
    if (m_bAccountsOnly)
        SyncAccountRows();
    // Sorting after every listing puts appended session rows, and account rows added by
    // SyncAccountRows, into place.
    SortRows();
    m_list->SetRedraw(true);
    UpdateControls();
}

void CUsersView::OnSessionChange(int event, const platform::SessionInfo& session) {
    const int row = FindSessionRow(session.id);
    switch (event) {
        case platform::kSessionLogon:
            // A logon with no user name is ignored, though UpdateControls below still runs.
            if (session.userName.empty())
                break;
            // A logon for a session that already has a row refreshes that row instead of adding a
            // second one.
            if (row >= 0) {
                UserRow(m_model->Data(row))->session = session;
                SetSessionTexts(row, session);
            } else {
                // At the top, unsorted until the next sort.
                AddUserRow(session, 0);
            }
            break;
        case platform::kSessionLogoff:
            if (row >= 0)
                m_list->DeleteRow(row);
            break;
        case platform::kConsoleConnect:
        case platform::kConsoleDisconnect:
        case platform::kRemoteConnect:
        case platform::kRemoteDisconnect:
        case platform::kSessionLock:
        case platform::kSessionUnlock:
        case platform::kSessionSignedOff:
            // Only this session's row follows: another session of the same user keeps its own.
            if (row >= 0) {
                UserRowData& data = *UserRow(m_model->Data(row));
                // The old name is copied before the session is replaced, because these events may
                // carry no user name and the row must keep showing its user.
                const std::string user = data.session.userName;
                data.session = session;
                if (session.userName.empty())
                    data.session.userName = user;
                SetSessionTexts(row, data.session);
            }
            break;
        default:
            break;
    }
    UpdateControls();
}

// An account row is a user row with an empty session id; there is one for each user name that owns
// a process other than the idle one.
void CUsersView::SyncAccountRows() {
    std::unordered_map<std::string, int> counts;
    if (m_pTable) {
        for (int i = 0; i < m_pTable->Count(); ++i) {
            const ProcessRecord& record = *m_pTable->Record(i);
            if (record.pid != platform::kIdlePid && !record.userName.isEmpty())
                ++counts[record.userName.toStdString()];
        }
    }
    bool changed = false;
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (!data || data->state == RS_CHILD || !UserRow(data)->session.id.empty())
            continue;
        // An account row stays while its user runs something; seen, it is not added again.
        if (counts.erase(UserRow(data)->session.userName) == 0) {
            m_list->DeleteRow(row);
            changed = true;
        }
    }
    // After the pass above, counts holds only users who have no row yet; for example, with
    // processes of alice and bob and rows for alice and carol, carol's row is deleted and a row
    // for bob is added, in the map's unspecified order.
    for (const auto& [user, count] : counts) {
        platform::SessionInfo account;
        account.userName = user;
        AddUserRow(account, m_model->Count());
        changed = true;
    }
    if (changed)
        UpdateControls();
}

// The blank record, owned by the row, makes record non-null on user rows and carries the user
// name; the process count is taken once here, and OnRefresh later replaces it.
int CUsersView::AddUserRow(const platform::SessionInfo& session, int position) {
    auto data = std::make_unique<UserRowData>();
    data->group = 1;
    data->state = RS_COLLAPSED;
    data->iconIndex = -1;
    data->blank = std::make_unique<ProcessRecord>();
    data->blank->userName = QString::fromStdString(session.userName);
    data->record = data->blank.get();
    data->session = session;
    data->processCount = CountUserProcesses(session.userName);
    const int row = m_model->InsertRow(position, QString());
    m_model->SetData(row, std::move(data));
    SetSessionTexts(row, session);
    return row;
}

// Writes every session cell and repaints the row; an account row has no session id, so it shows a
// fixed status instead of SessionStatusText, and the user cell uses the count stored on the row.
void CUsersView::SetSessionTexts(int row, const platform::SessionInfo& session) {
    const UserRowData& data = *UserRow(m_model->Data(row));
    m_model->SetText(row, kColUser,
                     UserRowName(QString::fromStdString(session.userName), data.processCount));
    m_model->SetText(row, kColId, QString::fromStdString(session.id));
    m_model->SetText(row, kColSession, QString::fromStdString(session.place));
    m_model->SetText(row, kColClient, QString::fromStdString(session.remoteHost));
    m_model->SetText(
        row, kColStatus,
        session.id.empty() ? QStringLiteral("No session information") : SessionStatusText(session));
    m_list->viewport()->update(m_list->RowRect(row));
}

// Follows the same rule as the tick's totals: the idle PID is not counted, and the result is 0
// when there is no process table.
int CUsersView::CountUserProcesses(const std::string& userName) const {
    if (!m_pTable)
        return 0;
    const QString user = QString::fromStdString(userName);
    int count = 0;
    for (int i = 0; i < m_pTable->Count(); ++i) {
        const ProcessRecord& record = *m_pTable->Record(i);
        if (record.pid != platform::kIdlePid && record.userName == user)
            ++count;
    }
    return count;
}

// Each process row is inserted directly under the user row, so the rows arrive in reverse table
// order; SortRows then orders them by name and PID, with redraw kept off until the sort is done.
void CUsersView::ExpandUser(int row) {
    UserRowData* user = UserRow(m_model->Data(row));
    if (!user || !m_pTable)
        return;
    const QString name = QString::fromStdString(user->session.userName);
    m_list->SetRedraw(false);
    for (int i = 0; i < m_pTable->Count(); ++i) {
        ProcessRecord* record = m_pTable->Record(i);
        if (record->pid != platform::kIdlePid && record->userName == name)
            AddUserProcessRow(record, row + 1, *user);
    }
    user->state = RS_EXPANDED;
    SortRows();
    m_list->SetRedraw(true);
}

// Process rows sit directly below their user row, as the sort keeps them, so deleting the run of
// child rows stops at the next user row or at the end of the list.
void CUsersView::CollapseUser(int row) {
    RowData* data = m_model->Data(row);
    if (!data)
        return;
    m_list->SetRedraw(false);
    while (row + 1 < m_model->Count()) {
        const RowData* next = m_model->Data(row + 1);
        if (!next || next->state != RS_CHILD)
            break;
        m_model->DeleteRow(row + 1);
    }
    data->state = RS_COLLAPSED;
    m_list->SetRedraw(true);
}

// The process row copies the user row's session id and user name, so UserRowLess sorts it into
// that user's block and OnRefresh counts its user.
void CUsersView::AddUserProcessRow(ProcessRecord* record, int position, const UserRowData& user) {
    auto data = std::make_unique<UserRowData>();
    data->group = 1;
    data->state = RS_CHILD;
    data->iconIndex = record->iconIndex;
    data->record = record;
    data->session.id = user.session.id;
    data->session.userName = user.session.userName;
    // The name cell uses the description and falls back to the process name when the description
    // is empty.
    const int row = m_model->InsertRow(
        position, record->description.isEmpty() ? record->name : record->description);
    m_model->SetData(row, std::move(data));
    FillChildCells(row, *record);
}

// The figures the record holds from the last tick, which the user row's totals summed;
// a figure never sampled stays empty until the next tick.
void CUsersView::FillChildCells(int row, const ProcessRecord& record) {
    if (record.lastSampleTime != 0)
        m_model->SetText(row, kColCpu, FormatCpuCell(record.cpuPercent));
    // The memory cell is filled when either figure is above zero, but it always shows the private
    // working set.
    if (record.privateWorkingSetKB > 0 || record.workingSet > 0)
        m_model->SetText(row, kColMemory, CellText(kColMemory, record.privateWorkingSetKB));
    if (record.lastIoTime != 0)
        m_model->SetText(row, kColDisk, CellText(kColDisk, record.diskRate));
    if (record.lastNetworkTime != 0)
        m_model->SetText(row, kColNetwork, CellText(kColNetwork, record.networkRate));
}

void CUsersView::UpdateControls() {
    m_list->SetEmptyText(m_bListed && m_model->Count() == 0 ? kNoSessions : QString());
    // Disconnect needs a selected row that is a real session, not an account or process row, and a
    // source that says it can control sessions.
    m_btnDisconnect->setEnabled(SelectedSessionRow() && m_pSource && m_pSource->CanControl());
}

const UserRowData* CUsersView::SelectedUserRow() const {
    const RowData* data = m_model->Data(m_list->SelectedRow());
    if (!data || data->state == RS_CHILD)
        return nullptr;
    return UserRow(data);
}

const UserRowData* CUsersView::SelectedSessionRow() const {
    const UserRowData* user = SelectedUserRow();
    return user && !user->session.id.empty() ? user : nullptr;
}

}  // namespace kestrin
