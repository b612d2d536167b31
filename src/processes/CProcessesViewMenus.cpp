// The Processes view's menus and keys: the row menus with the process and window actions,
// and the header menu that hides and shows columns.
#include "processes/CProcessesView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <utility>

#include "actions/ProcessActions.h"
#include "platform/WindowControl.h"
#include "procinfo/ProcessTable.h"
#include "ui/AppState.h"

#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/HeaderColumnMenu.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"
#include "ui/PlainText.h"
#include "ui/ResourceValuesMenu.h"

namespace kestrin {

void CProcessesView::SetProcessTable(ProcessTable* table) {
    if (m_pTable)
        disconnect(m_pTable, nullptr, this, nullptr);
    m_pTable = table;
    m_actions->SetTable(table);
    if (table) {
        connect(table, &ProcessTable::recordRefilled, this, &CProcessesView::OnRecordRefilled);
    }
}

std::shared_ptr<ProcessRecord> CProcessesView::SharedRecord(const ProcessRecord* record) const {
    if (!record || !m_pTable)
        return {};
    const int row = m_pTable->FindRow(record);
    return row >= 0 ? m_pTable->SharedRecord(row) : nullptr;
}

void CProcessesView::ShowRowMenu(const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(kContextMenuId);
    const RowData* data = m_model->Data(m_list->SelectedRow());
    const bool windowRow = data && data->state == RS_CHILD && data->hWnd != 0;
    const unsigned popupIndex = windowRow ? kProcListTaskItemPopup : kProcessesListPopup;
    if (popupIndex >= menu.items.size())
        return;
    // The command acts on the process (and window) chosen now, even if its row goes
    // while the menu is open.
    const std::shared_ptr<ProcessRecord> record = SharedRecord(ActingRecord(data));
    const std::uint32_t window = windowRow ? data->hWnd : 0;
    QMenu* popup = BuildPopupMenu(menu.items[popupIndex], this);
    m_actions->PrepareMenu(popup, record.get());
    if (QAction* expand = FindMenuAction(popup, cmd::kProcessExpand))
        expand->setEnabled(data && (data->state == RS_COLLAPSED || data->state == RS_EXPANDED));
    if (QAction* goTo = FindMenuAction(popup, cmd::kProcessGoToDetails))
        goTo->setEnabled(record != nullptr);
    MarkResourceValues(popup, cmd::kProcessResourceValuesFirst,
                       KestrinApp().m_settings.processShares);
    for (unsigned id = cmd::kTaskSwitchTo; id <= cmd::kTaskEndTask; ++id) {
        if (QAction* action = FindMenuAction(popup, id))
            action->setEnabled(window != 0);
    }
    // Also on a row without a window: where the desktop shows Kestrin no windows at
    // all, the user learns why an app has none to switch to.
    ExplainUnsupportedWindowCommands(popup);
    if (QAction* chosen = popup->exec(globalPos))
        OnRowCommand(chosen->data().toUInt(), record, window);
    popup->deleteLater();
}

// Where the desktop does not let a program act on other programs' windows, the window
// commands are off and say why. End task needs none of them: it ends the process.
void CProcessesView::ExplainUnsupportedWindowCommands(QMenu* popup) const {
    static constexpr std::pair<unsigned, platform::WindowCommand> kCommands[] = {
        {cmd::kTaskSwitchTo, platform::WindowCommand::SwitchTo},
        {cmd::kTaskBringToFront, platform::WindowCommand::BringToFront},
        {cmd::kTaskMinimize, platform::WindowCommand::Minimize},
        {cmd::kTaskMaximize, platform::WindowCommand::Maximize},
    };
    popup->setToolTipsVisible(true);
    for (const auto& [id, command] : kCommands) {
        QAction* action = FindMenuAction(popup, id);
        if (!action)
            continue;
        const platform::WindowCommandSupport support = platform::SupportFor(command);
        if (!support.works) {
            action->setEnabled(false);
            action->setToolTip(PlainToolTip(QString::fromStdString(support.reason)));
        }
    }
}

void CProcessesView::OnRowCommand(unsigned id, const std::shared_ptr<ProcessRecord>& record,
                                  std::uint32_t window) {
    switch (id) {
        case cmd::kProcessExpand:
            OnToggleExpand();
            return;
        case cmd::kProcessGoToDetails:
            if (record)
                emit processRequested(record->pid);
            return;
        case cmd::kTaskSwitchTo:
            if (record)
                m_actions->ControlWindow(*record, window, platform::WindowCommand::SwitchTo);
            return;
        case cmd::kTaskBringToFront:
            if (record)
                m_actions->ControlWindow(*record, window, platform::WindowCommand::BringToFront);
            return;
        case cmd::kTaskMinimize:
            if (record)
                m_actions->ControlWindow(*record, window, platform::WindowCommand::Minimize);
            return;
        case cmd::kTaskMaximize:
            if (record)
                m_actions->ControlWindow(*record, window, platform::WindowCommand::Maximize);
            return;
        case cmd::kTaskEndTask:
            if (record && window != 0)
                m_actions->EndWindow(*record, window);
            return;
        default:
            if (!m_actions->Run(id, record.get(), false))
                OnCommand(id);
            return;
    }
}

void CProcessesView::EndSelected() {
    const RowData* data = m_model->Data(m_list->SelectedRow());
    const std::shared_ptr<ProcessRecord> record = SharedRecord(ActingRecord(data));
    if (!record)
        return;
    const std::vector<ProcessRecord*>* members =
        data->state == RS_CHILD ? nullptr : UnitMembers(record.get());
    if (data->state == RS_CHILD && data->hWnd != 0) {
        m_actions->EndWindow(*record, data->hWnd);
    } else if (members) {
        // An application's row ends every process of its unit.
        std::vector<std::shared_ptr<ProcessRecord>> unit{record};
        for (const ProcessRecord* member : *members) {
            if (auto shared = SharedRecord(member))
                unit.push_back(std::move(shared));
        }
        m_actions->EndTasks(unit);
    } else {
        m_actions->EndTask(*record, false);
    }
}

void CProcessesView::ExpandSelected(bool open) {
    const RowData* data = m_model->Data(m_list->SelectedRow());
    if (data && data->state == (open ? RS_COLLAPSED : RS_EXPANDED))
        OnToggleExpand();
}

void CProcessesView::OnSelectionChanged() {
    const RowData* data = m_model->Data(m_list->SelectedRow());
    m_btnEndTask->setEnabled(data && m_actions->CanEnd(ActingRecord(data)));
}

void CProcessesView::SetUpActionKeys() {
    m_btnEndTask->setEnabled(false);
    connect(m_btnEndTask, &QPushButton::clicked, this, &CProcessesView::EndSelected);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CProcessesView::OnSelectionChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CProcessesView::OnSelectionChanged);
    m_list->installEventFilter(this);
}

bool CProcessesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_list || event->type() != QEvent::KeyPress)
        return CTabView::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, 0),
                               m_list->viewport()->mapToGlobal(QPoint(0, 0)));
        QCoreApplication::sendEvent(m_list->viewport(), &menu);
        return true;
    }
    if (modifiers != Qt::NoModifier)
        return CTabView::eventFilter(watched, event);
    switch (key->key()) {
        case Qt::Key_Delete:
            EndSelected();
            return true;
        case Qt::Key_Right:
        case Qt::Key_Plus:
            ExpandSelected(true);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Minus:
            ExpandSelected(false);
            return true;
        default:
            return CTabView::eventFilter(watched, event);
    }
}

void CProcessesView::ShowHeaderMenu(const QPoint& globalPos) {
    QMenu* popup =
        BuildHeaderColumnMenu({kProcessesHeaderPopup, cmd::kProcessColumnFirst,
                               cmd::kProcessColumnLast, cmd::kProcessHeaderResourceValuesFirst},
                              ProcessColumns(), KestrinApp().m_settings.processShares, this);
    if (!popup)
        return;
    if (QAction* chosen = popup->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    popup->deleteLater();
}

void CProcessesView::OnCommand(unsigned id) {
    if (id >= cmd::kProcessColumnFirst && id <= cmd::kProcessColumnLast) {
        ToggleColumn(static_cast<int>(id - cmd::kProcessColumnFirst) + 1);
        return;
    }
    // The header's and the row menu's "Resource values" choose the same thing.
    for (const unsigned first :
         {cmd::kProcessHeaderResourceValuesFirst, cmd::kProcessResourceValuesFirst}) {
        if (const auto choice = ResourceValuesCommand(id, first)) {
            SetResourceShares(choice->bit, choice->share);
            return;
        }
    }
}

void CProcessesView::ToggleColumn(int column) {
    ToggleListColumn(*m_list, ProcessColumns()[column], column, kShownColumnWidth);
}

}  // namespace kestrin
