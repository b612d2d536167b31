#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ProcessNetwork.h"
#include "platform/Sessions.h"
#include "platform/SysPaths.h"
#include "procinfo/ResourceShares.h"
#include "ui/CTabView.h"
#include "users/UserAccountsTool.h"

class QMessageBox;
class QPushButton;

namespace kestrin {

class CCoolListCtrl;
class CoolListModel;
struct ProcessRecord;
class ProcessTable;
struct UserRowData;

// The Users tab: one row per signed-in session with its user, id, terminal or display,
// remote client and status, opening into that user's processes with their CPU,
// memory, disk and network figures; each user row sums its processes' figures. The
// rows follow the sessions as the main window relays their changes.
class ProcessActions;

class CUsersView : public CTabView {
    Q_OBJECT
public:
    static constexpr int kColUser = 0;
    static constexpr int kColId = 1;
    static constexpr int kColSession = 2;
    static constexpr int kColClient = 3;
    static constexpr int kColStatus = 4;
    static constexpr int kColCpu = 5;
    static constexpr int kColMemory = 6;
    static constexpr int kColDisk = 7;
    static constexpr int kColNetwork = 8;
    static constexpr int kColumns = 9;
    // "Sign off", which the row menu carries after "Disconnect".
    static constexpr unsigned kCmdSignOff = 32925;

    explicit CUsersView(QWidget* parent = nullptr, platform::SysPaths paths = {});
    ~CUsersView() override;

    // The live process table the child rows show.
    void SetProcessTable(ProcessTable* table);
    // Where the sessions come from and where Disconnect and Sign off go; not owned.
    // Its listings reach the view directly; its changes come through OnSessionChange.
    void SetSessionSource(platform::SessionSource* source);

    void InitView() override;
    void StoreColumnWidths(SettingsRecord& settings) const override;

    // A session changed (event codes of platform::SessionEvent).
    void OnSessionChange(int event, const platform::SessionInfo& session);
    // A command of the view's menus or its button.
    void OnCommand(unsigned id);
    // "Resource values": the Memory, Disk or Network column (a ResourceShareBit) shows
    // shares of the machine, or the figures themselves; kept in the settings.
    void SetResourceShares(std::uint8_t bit, bool share);
    // A click on a column header.
    void OnHeaderClick(int column);

    CCoolListCtrl* List() const { return m_list; }
    QPushButton* DisconnectButton() const { return m_btnDisconnect; }
    // The row of a session's user row; -1 when it has none.
    int FindSessionRow(const std::string& sessionId) const;

    int m_nSortColumn = 0;
    std::uint8_t m_bSortDescending = 0;

    ProcessActions* Actions() const { return m_actions; }

signals:
    // A confirmation or message box was opened (for whoever drives the view).
    void dialogOpened(QMessageBox* box);
    // Go to Details on a process row.
    void processRequested(std::uint32_t pid);

protected:
    void OnRefresh() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Totals {
        double cpu = 0.0;
        double memoryKB = 0.0;
        double disk = 0.0;
        double network = 0.0;
        int count = 0;
    };

    void LayoutChildren();
    void EnumerateSessions();
    void OnSessionsListed(const std::vector<platform::SessionInfo>& sessions);
    int AddUserRow(const platform::SessionInfo& session, int position);
    // With no sessions listed: one row per account that runs processes, marked as having
    // no session information (an empty session id), kept in step with the processes.
    void SyncAccountRows();
    void SetSessionTexts(int row, const platform::SessionInfo& session);
    int CountUserProcesses(const std::string& userName) const;
    void ExpandUser(int row);
    void CollapseUser(int row);
    void AddUserProcessRow(ProcessRecord* record, int position, const UserRowData& user);
    void FillChildCells(int row, const ProcessRecord& record);
    // A Memory, Disk or Network cell of a process or a user's sum, in the chosen form.
    QString CellText(int column, double figure) const;
    void OnProcessCreated(ProcessRecord* record);
    void OnProcessDeleted(const ProcessRecord* record);
    // The process started another program, perhaps as another user.
    void OnRecordRefilled(const std::shared_ptr<ProcessRecord>& record);
    void AdjustProcessCount(const QString& userName, int change);
    void OnToggleExpand();
    void SortRows();
    void UpdateControls();
    void ToggleColumn(int column);

    void ShowRowMenu(const QPoint& globalPos);
    void ShowHeaderMenu(const QPoint& globalPos);
    void AskToDisconnect();
    void AskToSignOff();
    void OpenBox(QMessageBox* box, std::function<void()> accepted);
    void OnActionFinished(const QString& sessionId, platform::SessionAction action,
                          const QString& error);
    std::optional<UserAccountsTool> AccountsTool() const;
    const UserRowData* SelectedUserRow() const;
    // The selected user row when it stands for a session (not an account row).
    const UserRowData* SelectedSessionRow() const;

    platform::SysPaths m_paths;
    CCoolListCtrl* m_list;
    CoolListModel* m_model;
    QPushButton* m_btnDisconnect;
    ProcessTable* m_pTable = nullptr;
    ProcessActions* m_actions;  // child of the view
    QPointer<platform::SessionSource> m_pSource;
    bool m_bListed = false;        // the source has answered once
    bool m_bAccountsOnly = false;  // its last listing had no session: rows are accounts
    int m_nProcessors;
    platform::ProcessNetworkMeter m_network;
    MachineTotals m_machine;  // of the last tick
};

}  // namespace kestrin
