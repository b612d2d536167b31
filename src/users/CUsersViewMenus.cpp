// The Users view's menus and commands: columns, opening rows, Disconnect, Sign off and
// the desktop's user accounts.
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "actions/ProcessActions.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessTable.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/HeaderColumnMenu.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"
#include "ui/PlainText.h"
#include "ui/ResourceValuesMenu.h"
#include "users/CUsersView.h"
#include "users/UserRowData.h"

namespace kestrin {

namespace {

constexpr int kShownColumnWidth = 123;

QString Who(const platform::SessionInfo& session) {
    return QString::fromStdString(session.userName);
}

}  // namespace

void CUsersView::ShowHeaderMenu(const QPoint& globalPos) {
    QMenu* popup = BuildHeaderColumnMenu(
        {kUsersHeaderPopup, cmd::kUserColumnFirst, cmd::kUserColumnLast,
         cmd::kUserHeaderResourceValuesFirst},
        KestrinApp().m_settings.userColumns.data(), KestrinApp().m_settings.userShares, this);
    if (!popup)
        return;
    if (QAction* chosen = popup->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    popup->deleteLater();
}

void CUsersView::ShowRowMenu(const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(kContextMenuId);
    const RowData* data = m_model->Data(m_list->SelectedRow());
    QMenu* popup = nullptr;
    if (data && data->state == RS_CHILD) {
        // A process row offers the process actions shared with the other tabs, on the
        // row's record (PID and start time), never on the row's position.
        if (kUserListProcItemPopup >= menu.items.size())
            return;
        popup = BuildPopupMenu(menu.items[kUserListProcItemPopup], this);
        m_actions->PrepareMenu(popup, data->record);
        if (QAction* goTo = FindMenuAction(popup, cmd::kUserProcessGoToDetails))
            goTo->setEnabled(data->record != nullptr);
        MarkResourceValues(popup, cmd::kUserProcessResourceValuesFirst,
                           KestrinApp().m_settings.userShares);
        // Held across the menu: the process may end while it is open.
        std::shared_ptr<ProcessRecord> record;
        if (const int row = m_pTable ? m_pTable->FindRow(data->record) : -1; row >= 0)
            record = m_pTable->SharedRecord(row);
        QAction* chosen = popup->exec(globalPos);
        popup->deleteLater();
        if (!chosen)
            return;
        const unsigned id = chosen->data().toUInt();
        if (const auto choice = ResourceValuesCommand(id, cmd::kUserProcessResourceValuesFirst)) {
            SetResourceShares(choice->bit, choice->share);
            return;
        }
        if (!record)
            return;
        if (id == cmd::kUserProcessGoToDetails)
            emit processRequested(record->pid);
        else
            m_actions->Run(id, record.get(), false);
        return;
    } else {
        if (kUsersListPopup >= menu.items.size())
            return;
        popup = BuildPopupMenu(menu.items[kUsersListPopup], this);
        const bool user = data != nullptr;
        const bool control = SelectedSessionRow() && m_pSource && m_pSource->CanControl();
        if (QAction* expand = FindMenuAction(popup, cmd::kUserExpand)) {
            expand->setEnabled(user);
            if (data && data->state == RS_EXPANDED)
                expand->setText(QStringLiteral("Collapse"));
        }
        if (QAction* disconnect = FindMenuAction(popup, cmd::kUserDisconnect)) {
            disconnect->setEnabled(control);
            auto* signOff = new QAction(QStringLiteral("Sign off"), popup);
            signOff->setData(kCmdSignOff);
            signOff->setEnabled(control);
            const QList<QAction*> all = popup->actions();
            const qsizetype at = all.indexOf(disconnect);
            popup->insertAction(at + 1 < all.size() ? all.at(at + 1) : nullptr, signOff);
        }
        if (QAction* accounts = FindMenuAction(popup, cmd::kManageUserAccounts))
            accounts->setEnabled(AccountsTool().has_value());
    }
    if (QAction* chosen = popup->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    popup->deleteLater();
}

void CUsersView::OnCommand(unsigned id) {
    if (id >= cmd::kUserColumnFirst && id <= cmd::kUserColumnLast) {
        ToggleColumn(static_cast<int>(id - cmd::kUserColumnFirst) + 1);
        return;
    }
    if (const auto choice = ResourceValuesCommand(id, cmd::kUserHeaderResourceValuesFirst)) {
        SetResourceShares(choice->bit, choice->share);
        return;
    }
    switch (id) {
        case cmd::kUserExpand:
            OnToggleExpand();
            break;
        case cmd::kUserDisconnect:
            AskToDisconnect();
            break;
        case kCmdSignOff:
            AskToSignOff();
            break;
        case cmd::kManageUserAccounts:
            if (const auto tool = AccountsTool()) {
                const QString error = LaunchUserAccountsTool(*tool);
                if (!error.isEmpty()) {
                    OpenBox(new QMessageBox(QMessageBox::Warning, window()->windowTitle(),
                                            QStringLiteral("The user accounts settings could "
                                                           "not be opened: %1")
                                                .arg(error),
                                            QMessageBox::Ok, this),
                            nullptr);
                }
            }
            break;
        default:
            break;  // the other items are offered without behaviour
    }
}

void CUsersView::ToggleColumn(int column) {
    ToggleListColumn(*m_list, KestrinApp().m_settings.userColumns[column], column,
                     kShownColumnWidth);
}

std::optional<UserAccountsTool> CUsersView::AccountsTool() const {
    // The entries are read in the background at start; until then the item waits.
    IconCache* icons = KestrinApp().m_imlSystem;
    if (!icons || !icons->IsReady())
        return std::nullopt;
    const auto entries = icons->Entries();
    return entries ? FindUserAccountsTool(*entries) : std::nullopt;
}

void CUsersView::OpenBox(QMessageBox* box, std::function<void()> accepted) {
    // The texts carry user and host names, which their owners choose.
    MakeTextsPlain(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (accepted) {
        // The button that goes ahead is the box's only one in the accept role.
        connect(box, &QMessageBox::buttonClicked, this,
                [box, accepted = std::move(accepted)](QAbstractButton* button) {
                    if (box->buttonRole(button) == QMessageBox::AcceptRole)
                        accepted();
                });
    }
    box->open();
    emit dialogOpened(box);
}

void CUsersView::AskToDisconnect() {
    const UserRowData* user = SelectedSessionRow();
    if (!user || !m_pSource || !m_pSource->CanControl())
        return;
    const platform::SessionInfo session = user->session;
    // A local session cannot be taken off its screen; locking it is what disconnecting
    // means there. A remote one is ended, which its programs do not survive.
    const bool remote = session.remote;
    const QString text =
        remote ? QStringLiteral(
                     "Do you want to disconnect %1's remote session%2?\n\nThe session "
                     "is ended: any unsaved data in its open programs might be lost.")
                     .arg(Who(session), session.remoteHost.empty()
                                            ? QString()
                                            : QStringLiteral(" from %1")
                                                  .arg(QString::fromStdString(session.remoteHost)))
               : QStringLiteral(
                     "Do you want to disconnect %1's session?\n\nThe session is "
                     "locked; its programs keep running.")
                     .arg(Who(session));
    auto* box = new QMessageBox(QMessageBox::Question, window()->windowTitle(), text,
                                QMessageBox::NoButton, this);
    box->addButton(QStringLiteral("Disconnect user"), QMessageBox::AcceptRole);
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    const QString id = QString::fromStdString(session.id);
    OpenBox(box, [this, id, remote] {
        if (m_pSource) {
            m_pSource->Control(
                id, remote ? platform::SessionAction::kTerminate : platform::SessionAction::kLock);
        }
    });
}

void CUsersView::AskToSignOff() {
    const UserRowData* user = SelectedSessionRow();
    if (!user || !m_pSource || !m_pSource->CanControl())
        return;
    const platform::SessionInfo session = user->session;
    auto* box = new QMessageBox(
        QMessageBox::Warning, window()->windowTitle(),
        QStringLiteral("Are you sure you want to sign off %1?\n\nAny unsaved data in that "
                       "user's open programs might be lost.")
            .arg(Who(session)),
        QMessageBox::NoButton, this);
    box->addButton(QStringLiteral("Sign off user"), QMessageBox::AcceptRole);
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    const QString id = QString::fromStdString(session.id);
    OpenBox(box, [this, id] {
        if (m_pSource)
            m_pSource->Control(id, platform::SessionAction::kTerminate);
    });
}

void CUsersView::OnActionFinished(const QString&, platform::SessionAction, const QString& error) {
    if (error.isEmpty())
        return;
    OpenBox(new QMessageBox(QMessageBox::Warning, window()->windowTitle(), error, QMessageBox::Ok,
                            this),
            nullptr);
}

}  // namespace kestrin
