// The Processes view's rows: process and group header rows, window rows, re-classification
// between apps and background processes, and the sort.
#include "processes/CProcessesView.h"

#include "processes/ProcessCellTexts.h"
#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "procinfo/ProcessClassifier.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"

namespace kestrin {

void CProcessesView::CountRow(std::uint8_t processType, int change) {
    if (processType == PT_APP) {
        m_nAppCount += change;
    } else if (processType == PT_WINDOWS) {
        m_nWindowsCount += change;
    } else {
        m_nBackgroundCount += change;
    }
}

RowData* CProcessesView::AddProcessRow(ProcessRecord* record, int position, bool quick) {
    return AddRow(record, position, quick, true);
}

RowData* CProcessesView::AddRow(ProcessRecord* record, int position, bool quick, bool counted) {
    CoolListModel::Row row = MakeProcessRow(record, quick);
    RowData* data = row.data.get();
    if (counted)
        CountRow(record->processType, +1);
    m_model->InsertRow(position, std::move(row));
    return data;
}

CoolListModel::Row CProcessesView::MakeProcessRow(ProcessRecord* record, bool quick) {
    CoolListModel::Row row = QuickRow(MakePassProcess(*record, m_paths), kProcessColumns);
    if (!quick) {
        row.cells[kColPublisher] =
            PublisherOf(m_owners.get(), record->imagePath, record->appProgram);
        row.cells[kColCommandLine] = record->commandLine;
        row.cells[kColCpu] = kIdleCpuText;
        row.cells[kColMemory] = ResourceCellText(kColMemory, *record);
        row.cells[kColDisk] = IdleCellText(kColDisk);
        row.cells[kColNetwork] = IdleCellText(kColNetwork);
    }
    return row;
}

void CProcessesView::AddGroupRows() {
    const std::pair<std::uint8_t, int> groups[] = {
        {0, m_nAppCount}, {2, m_nBackgroundCount}, {4, m_nWindowsCount}};
    for (const auto& [group, count] : groups) {
        const int row = m_model->InsertRow(0, GroupHeaderText(group, count));
        auto data = std::make_unique<RowData>();
        data->group = group;
        data->state = RS_GROUP;
        data->iconIndex = -1;
        m_model->SetData(row, std::move(data));
    }
}

// The group a header row stands above: its key is one below its group's in an ascending
// Name sort and one above in a descending one.
std::uint8_t CProcessesView::HeadedGroup(const RowData& header) const {
    return m_bSortDescending ? header.group - 1 : header.group + 1;
}

void CProcessesView::UpdateGroupHeaders() {
    if (m_nSortColumn != kColName)
        return;  // no header rows
    int found = 0;
    for (int row = 0; row < m_model->Count() && found < 3; ++row) {
        const RowData* data = m_model->Data(row);
        if (!data || data->record)
            continue;
        ++found;
        const std::uint8_t group = HeadedGroup(*data);
        const int count = group == PT_APP       ? m_nAppCount
                          : group == PT_WINDOWS ? m_nWindowsCount
                                                : m_nBackgroundCount;
        m_model->SetText(row, kColName, GroupHeaderText(group - 1, count));
    }
}

void CProcessesView::DeleteGroupRows() {
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (!data || !data->record)
            m_list->DeleteRow(row);
    }
}

// Each header keeps its place above its group in the direction about to come.
void CProcessesView::RekeyGroupRows() {
    const std::uint8_t ascendingKeys[] = {2, 4, 6};
    const std::uint8_t descendingKeys[] = {4, 2, 0};
    const std::uint8_t* keys = m_bSortDescending ? descendingKeys : ascendingKeys;
    int next = 0;
    for (int row = 0; row < m_model->Count() && next < 3; ++row) {
        RowData* data = m_model->Data(row);
        if (data && !data->record)
            data->group = keys[next++];
    }
}

void CProcessesView::SetRowName(int row, const RowData& data) {
    // A record whose names are not read yet keeps the kernel's name the row was built with.
    QString name;
    if (const std::vector<ProcessRecord*>* members = UnitMembers(data.record)) {
        // An application counts its processes, not its windows.
        name = DisplayName(*data.record);
        if (!name.isEmpty())
            name += QStringLiteral(" (%1)").arg(members->size() + 1);
    } else {
        name = RowName(*data.record, data.windowCount);
    }
    if (!name.isEmpty())
        m_model->SetText(row, kColName, name);
}

int CProcessesView::ExpandRow(int row, bool redraw) {
    RowData* parent = m_model->Data(row);
    if (!parent || !parent->record)
        return 0;
    if (redraw)
        m_list->SetRedraw(false);
    ProcessRecord* record = parent->record;
    // An application's other processes first, then the windows of all of them.
    int added = AddMemberRows(row, parent);
    std::vector<std::pair<const platform::TopLevelWindow*, ProcessRecord*>> windows;
    for (const platform::TopLevelWindow* window :
         RowWindows(m_windowList, record->pid, parent->group))
        windows.emplace_back(window, nullptr);
    if (const std::vector<ProcessRecord*>* members = UnitMembers(record)) {
        for (ProcessRecord* member : *members) {
            for (const platform::TopLevelWindow* window :
                 RowWindows(m_windowList, member->pid, parent->group)) {
                windows.emplace_back(window, member);
            }
        }
    }
    for (const auto& [window, owner] : windows) {
        const int position = row + 1 + added;
        RowData* child = AddRow(record, position, false, false);
        child->process = owner;
        const QString title = WindowTitle(*window);
        m_model->SetText(position, kColName, title);
        // Window rows sort with their process, so they carry its texts.
        for (int column : {kColStatus, kColPublisher, kColCommandLine}) {
            m_model->SetText(position, column, m_model->Text(row, column));
        }
        child->windowTitle = title;
        child->hWnd = window->handle;
        child->state = RS_CHILD;
        child->group = parent->group;
        ++added;
    }
    parent->state = RS_EXPANDED;
    parent->childCount = added;
    if (!m_bDeferSort)
        SortRows();
    if (redraw)
        m_list->SetRedraw(true);
    m_list->viewport()->update();
    return added;
}

void CProcessesView::CollapseRow(int row, bool redraw) {
    RowData* parent = m_model->Data(row);
    if (!parent)
        return;
    if (redraw)
        m_list->SetRedraw(false);
    while (row + 1 < m_model->Count()) {
        const RowData* next = m_model->Data(row + 1);
        if (!next || next->state != RS_CHILD)
            break;
        m_model->DeleteRow(row + 1);
    }
    parent->state = RS_COLLAPSED;
    if (redraw)
        m_list->SetRedraw(true);
    m_list->viewport()->update();
}

int CProcessesView::ReclassifyRow(int row, RowData* data) {
    if (!data || !data->record)
        return -1;
    ProcessRecord& record = *data->record;
    WindowCount windows = CountMainWindows(m_windowList, record.pid);
    const std::vector<ProcessRecord*>* members = UnitMembers(&record);
    if (members) {
        for (const ProcessRecord* member : *members) {
            const WindowCount more = CountMainWindows(m_windowList, member->pid);
            windows.visible += more.visible;
            windows.hidden += more.hidden;
        }
    }
    // The program itself and what the desktop started as an application are apps with
    // or without a window the window system shows us.
    const bool app = windows.visible > 0 || record.pid == KestrinApp().m_dwOwnPid ||
                     InForegroundAppUnit(record.appUnit.get());
    const std::uint8_t group = app ? PT_APP : PT_BACKGROUND;
    // An application's child rows are its other processes and all their windows.
    const int counted = (app ? windows.visible : windows.hidden) +
                        (members ? static_cast<int>(members->size()) : 0);
    if (data->group != group) {
        CollapseRow(row, false);
        m_model->SetText(row, kColType, TypeTextAfterMove(group));
        // The group headers count the rows below them.
        CountRow(data->group, -1);
        CountRow(group, +1);
        data->group = group;
    }
    if (data->state == RS_EXPANDED && counted != data->childCount) {
        CollapseRow(row, false);
        ExpandRow(row, false);
    }
    data->childCount = counted;
    data->windowCount = counted;
    if (data->group == PT_BACKGROUND && data->childCount == 0) {
        data->state = RS_LEAF;
    } else if (data->state != RS_EXPANDED) {
        data->state = RS_COLLAPSED;
    }
    record.processType = data->group;
    SetRowName(row, *data);
    return 0;
}

void CProcessesView::OnRecordRefilled(const std::shared_ptr<ProcessRecord>& record) {
    if (!record || !IsReady())
        return;
    // The process may have left its application's unit, or joined one.
    RegroupUnits();
    int row = -1;
    for (int i = 0; i < m_model->Count(); ++i) {
        const RowData* data = m_model->Data(i);
        if (data && data->record == record.get() && data->state != RS_CHILD) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;
    RowData* data = m_model->Data(row);
    data->iconIndex = record->iconIndex;
    m_model->SetText(row, kColProcessName, record->name);
    m_model->SetText(row, kColPublisher,
                     PublisherOf(m_owners.get(), record->imagePath, record->appProgram));
    m_model->SetText(row, kColCommandLine, record->commandLine);
    // The new program may be a system one, or no longer be; apps and background
    // processes are told apart by their windows and units, as on every tick.
    std::uint8_t group = data->group;
    if (record->processType == PT_WINDOWS)
        group = PT_WINDOWS;
    else if (data->group == PT_WINDOWS)
        group = PT_BACKGROUND;
    if (group != data->group) {
        CollapseRow(row, false);
        m_model->SetText(row, kColType, TypeTextAfterMove(group));
        CountRow(data->group, -1);
        CountRow(group, +1);
        data->group = group;
        data->state = RS_LEAF;
    }
    if (group != PT_WINDOWS) {
        m_windowList = m_windows.Snapshot();
        ReclassifyRow(row, data);
    }
    record->processType = data->group;
    SetRowName(row, *data);
    if (!m_bDeferSort)
        SortRows();
    UpdateGroupHeaders();
    m_list->viewport()->update();
}

bool CProcessesView::WindowsChanged(const WindowList& windows) {
    QString fingerprint = WindowFingerprint(windows);
    const bool changed = fingerprint != m_strWindowSnapshot;
    m_strWindowSnapshot = std::move(fingerprint);
    return changed;
}

void CProcessesView::SortRows() {
    const int column = m_nSortColumn;
    const bool grouped = ProcessesGroupedByType();
    m_list->Header()->setSortIndicator(
        column, m_bSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (m_bSortDescending) {
        m_model->Sort([column, grouped](const CoolListModel::Row& a, const CoolListModel::Row& b) {
            return CompareRows(b, a, column, true, grouped) < 0;
        });
    } else {
        m_model->Sort([column, grouped](const CoolListModel::Row& a, const CoolListModel::Row& b) {
            return CompareRows(a, b, column, false, grouped) < 0;
        });
    }
}

void CProcessesView::OnHeaderClick(int column) {
    if (column < 0 || column >= kProcessColumns)
        return;
    m_list->SetRedraw(false);
    if (!ProcessesGroupedByType()) {
        // One list whatever the column: no headers to add or move.
    } else if (column != kColName) {
        DeleteGroupRows();
    } else if (m_nSortColumn != kColName) {
        AddGroupRows();
    } else {
        RekeyGroupRows();
    }
    // The same column again reverses; another starts heaviest first on a load figure.
    const bool descending = column == m_nSortColumn ? m_bSortDescending == 0 : IsLoadColumn(column);
    m_bSortDescending = descending ? 1 : 0;
    m_nSortColumn = column;
    SortRows();
    UpdateGroupHeaders();
    m_list->SetRedraw(true);
}

void CProcessesView::ExpandAll() {
    m_windowList = m_windows.Snapshot();
    m_list->SetRedraw(false);
    // From the bottom, so the window rows each one adds never shift a row still to come;
    // one sort at the end.
    m_bDeferSort = true;
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (data && data->record && data->state == RS_COLLAPSED)
            ExpandRow(row, false);
    }
    m_bDeferSort = false;
    SortRows();
    m_list->SetRedraw(true);
}

void CProcessesView::CollapseAll() {
    m_list->SetRedraw(false);
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (data && data->record && data->state == RS_EXPANDED)
            CollapseRow(row, false);
    }
    m_list->SetRedraw(true);
}

void CProcessesView::SetGroupByType(bool grouped) {
    if (grouped == ProcessesGroupedByType())
        return;
    KestrinApp().m_settings.flatProcessList = grouped ? 0 : 1;
    m_list->SetRedraw(false);
    // Before the first list is built there are no rows; the build follows the setting.
    if (IsReady() && m_nSortColumn == kColName) {
        if (grouped) {
            AddGroupRows();
            // Headers go above their groups in the direction of the sort.
            if (m_bSortDescending) {
                for (int row = 0; row < m_model->Count(); ++row) {
                    RowData* data = m_model->Data(row);
                    if (data && !data->record)
                        data->group += 2;
                }
            }
        } else {
            DeleteGroupRows();
        }
    }
    SortRows();
    UpdateGroupHeaders();
    m_list->SetRedraw(true);
}

}  // namespace kestrin
