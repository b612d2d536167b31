#include "details/CDetailsView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <algorithm>
#include <thread>

#include "actions/ProcessActions.h"

#include "details/CSelColumnsDlg.h"
#include "details/CVelListCtrl.h"
#include "details/DetailsColumn.h"
#include "details/DetailsSort.h"
#include "platform/ProcessSample.h"
#include "platform/WindowSnapshotter.h"
#include "procinfo/CpuUsage.h"
#include "procinfo/IconCache.h"
#include "procinfo/OutsideText.h"
#include "procinfo/ProcessClassifier.h"
#include "procinfo/ProcessFormats.h"
#include "procinfo/ProcessRecordEvent.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/RecordSampling.h"
#include "settings/ColumnOrder.h"
#include "ui/AppState.h"
#include "ui/ColumnPlacement.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
using namespace details_column;
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}

}  // namespace

CDetailsView::CDetailsView(QWidget* parent, platform::SysPaths paths)
    : CTabView(parent),
      m_paths(std::move(paths)),
      m_table(new ProcessTable(this)),
      m_list(new CVelListCtrl(this)),
      m_btnEndProcess(new QPushButton(QStringLiteral("End process"), this)),
      m_actions(new ProcessActions(this, m_table, m_paths)),
      m_nProcessors(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) {
    m_list->SetTable(m_table);
    m_table->SetIconProvider([](int index) {
        IconCache* icons = KestrinApp().m_imlSystem;
        return icons ? icons->Icon(index) : QIcon();
    });
    connect(m_list, &CVelListCtrl::headerClicked, this, &CDetailsView::SortByColumn);
    connect(m_list, &CVelListCtrl::rowsExposed, this, &CDetailsView::FillExposedRows);
    connect(m_table, &ProcessTable::programChanged, this, &CDetailsView::OnProgramChanged);
    connect(m_list, &CVelListCtrl::rowContextMenu, this,
            [this](const QPoint& pos) { ShowPopup(kContextMenuId, kDetailsListPopup, pos); });
    connect(m_list, &CVelListCtrl::headerContextMenu, this,
            [this](const QPoint& pos) { ShowPopup(kHeaderMenuId, kDetailsHeaderPopup, pos); });
    // The button and the Delete key end the selected process, as the menu item does.
    m_btnEndProcess->setObjectName(QStringLiteral("1011"));
    m_btnEndProcess->setEnabled(false);
    connect(m_btnEndProcess, &QPushButton::clicked, this, [this] { OnCommand(cmd::kEndProcess); });
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDetailsView::OnSelectionChanged);
    connect(m_table, &QAbstractItemModel::rowsRemoved, this, &CDetailsView::OnSelectionChanged);
    connect(m_actions, &ProcessActions::priorityChanged, this, &CDetailsView::OnPriorityChanged);
}

CDetailsView::~CDetailsView() {
    StopWatching();
}

void CDetailsView::StopWatching() {
    if (m_watcher)
        m_watcher->Stop();
}

void CDetailsView::InitView() {
    SettingsRecord& settings = KestrinApp().m_settings;
    m_list->InsertColumns(settings.detailsColumns.data(),
                          static_cast<int>(settings.detailsColumns.size()));
    m_systemPid = platform::SystemProcessId(m_paths);
    m_serviceHostPath = FromUtf8(platform::ServiceHostPath(m_paths));
    const int stored = int{settings.detailsSortColumn} - 1;
    SetSort(stored < static_cast<int>(kDetailsColumnCount) ? stored : DetailsSorter::kUnsorted,
            settings.detailsSortDescending != 0);
    ScanProcesses();
    StartWatcher();
}

void CDetailsView::StoreColumnWidths(SettingsRecord& settings) const {
    for (std::size_t i = 0; i < settings.detailsColumns.size(); ++i) {
        settings.detailsColumns[i].width = m_list->columnWidth(static_cast<int>(i));
    }
    StoreColumnOrder(settings.detailsColumns.data(),
                     static_cast<int>(settings.detailsColumns.size()),
                     ColumnPositions(*m_list->header()));
}

std::shared_ptr<ProcessRecord> CDetailsView::MakeRecord(ProcessEntry& entry) {
    auto record = std::make_shared<ProcessRecord>();
    record->serial = m_nextSerial++;
    record->pid = entry.pid;
    record->hProcess = std::move(entry.handle);
    record->imagePath = entry.imagePath;
    record->name = entry.name;
    record->userName = entry.userName;
    record->appUnit = entry.appUnit;
    record->processType = PT_BACKGROUND;
    if (entry.pid == platform::kIdlePid)
        record->name = QStringLiteral("System Idle Process");
    if (m_systemPid && entry.pid == *m_systemPid)
        record->name = QStringLiteral("System");
    return record;
}

void CDetailsView::ScanProcesses() {
    const auto pids = platform::EnumProcesses(m_paths);
    if (!pids)
        return;
    AppState& app = KestrinApp();
    const auto windows = m_windows.Snapshot();
    app.m_sysInfo.m_nProcessCount = 0;
    std::vector<std::shared_ptr<ProcessRecord>> records;
    records.reserve(pids->size());
    // Same-named processes are numbered in the order they were met.
    QHash<QString, int> met;
    for (ProcessEntry& entry : ReadProcessEntries(*pids, m_systemPid, m_paths)) {
        auto record = MakeRecord(entry);
        record->instanceIndex = m_table->CountNamed(record->name) + met[record->name]++;
        record->processType =
            ClassifyProcess(entry.systemAccount, record->imagePath, m_serviceHostPath,
                            IsAppProcess(entry.pid, app.m_dwOwnPid, windows, entry.appUnit.get()));
        records.push_back(std::move(record));
    }
    // The last one met goes on top, the earlier ones below it.
    std::reverse(records.begin(), records.end());
    m_table->InsertAtTop(std::move(records));
    KeepSorted();
    app.m_sysInfo.m_nProcessCount = m_table->Count();
    PostKestrinEvent(m_pProcessesList, UM_PROCESS_LIST_READY);
}

void CDetailsView::StartWatcher() {
    ProcessWatcher::Callbacks callbacks;
    callbacks.rowsFilled = [this](std::vector<FilledRow>& rows) { OnRowsFilled(rows); };
    callbacks.scanDone = [this] { OnScanDone(); };
    callbacks.exited = [this](const std::vector<std::uint32_t>& pids) { OnExited(pids); };
    callbacks.started = [this](std::vector<StartedProcess>& started) { OnStarted(started); };
    callbacks.moved = [this](const std::vector<MovedProcess>& moved) { OnMoved(moved); };
    callbacks.watchFailed = [this] {
        QMessageBox::warning(this, QCoreApplication::applicationName(),
                             QStringLiteral("Could not connect. Error code = 0x"));
    };
    m_watcher = std::make_unique<ProcessWatcher>(this, std::move(callbacks), m_paths,
                                                 KestrinApp().m_imlSystem);

    std::vector<ProcessWatcher::RowToFill> rows;
    std::vector<platform::ProcessEventSource::Known> known;
    for (int row = 0; row < m_table->Count(); ++row) {
        const ProcessRecord* record = m_table->Record(row);
        rows.push_back({record->serial, record->pid});
        known.push_back({record->pid, record->hProcess.Share()});
    }
    m_watcher->Start(std::move(rows), std::move(known), KestrinApp().m_dwOwnPid);
}

int CDetailsView::FindRowBySerial(std::uint64_t serial) const {
    for (int row = 0; row < m_table->Count(); ++row) {
        if (m_table->Record(row)->serial == serial)
            return row;
    }
    return -1;
}

void CDetailsView::OnRowsFilled(std::vector<FilledRow>& rows) {
    // The start-up fill brings thousands of rows: look them up in one pass.
    QHash<std::uint64_t, int> rowOfSerial;
    rowOfSerial.reserve(m_table->Count());
    for (int row = 0; row < m_table->Count(); ++row)
        rowOfSerial.insert(m_table->Record(row)->serial, row);
    int first = m_table->Count();
    int last = -1;
    // Rows whose application unit changed since the scan read it: a launcher moved them.
    std::vector<std::pair<int, const FilledRow*>> moved;
    for (const FilledRow& filled : rows) {
        const int row = rowOfSerial.value(filled.serial, -1);
        if (row < 0)
            continue;  // ended meanwhile
        const bool wasInApp = InForegroundAppUnit(m_table->Record(row)->appUnit.get());
        FillProcessRow(row, filled.details);
        if (InForegroundAppUnit(filled.details.appUnit.get()) != wasInApp)
            moved.emplace_back(row, &filled);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    m_table->RowsChanged(first, last);
    if (moved.empty()) {
        KeepSorted();
        return;
    }
    const auto windows = m_windows.Snapshot();
    for (const auto& [row, filled] : moved) {
        const std::shared_ptr<ProcessRecord> record = m_table->SharedRecord(row);
        if (record->processType == PT_WINDOWS || IsSpecial(record->pid))
            continue;
        const bool isApp =
            IsAppProcess(record->pid, KestrinApp().m_dwOwnPid, windows, record->appUnit.get());
        record->processType = ClassifyProcess(filled->details.systemAccount, record->imagePath,
                                              m_serviceHostPath, isApp);
        m_table->NotifyRefilled(record);
    }
    KeepSorted();
}

void CDetailsView::OnScanDone() {
    m_bScanDone.store(1, std::memory_order_release);
    PostKestrinEvent(m_pProcessesList, UM_PROCESS_SCAN_DONE);
}

void CDetailsView::FillProcessRow(int row, const ProcessDetails& details) {
    ProcessRecord& record = *m_table->Record(row);
    record.cpuPercent = 0.0;
    record.lastDiskBytes = details.diskBytes;
    m_table->SetCell(row, kPid, QString::number(record.pid));
    ApplyImage(row, details);
    record.sessionId = details.sessionId;
    record.basePriority = static_cast<std::uint8_t>(details.priority);
    m_table->SetCell(row, kSessionId, QString::number(details.sessionId));
    // The fill only estimates it; a tick's exact reading (which came with the working
    // set) stands.
    if (record.workingSet == 0)
        SetPrivateEstimate(record, details.privateWorkingSetKB);
    m_table->SetCell(row, kPrivateWorkingSet,
                     FormatGrouped(record.privateWorkingSetKB) + QStringLiteral(" KB"));
    m_table->SetCell(row, kBasePriority, PriorityClassName(details.priority));
    record.filled = true;
}

bool CDetailsView::IsSpecial(std::uint32_t pid) const {
    return pid == platform::kIdlePid || (m_systemPid && pid == *m_systemPid);
}

void CDetailsView::ApplyImage(int row, const ProcessDetails& details) {
    ProcessRecord& record = *m_table->Record(row);
    record.imageStamp = details.stamp;
    record.refillPending = false;
    record.imagePath = details.imagePath;
    record.commandLine = details.commandLine;
    record.description = details.description;
    record.iconIndex = details.iconIndex;
    record.appUnit = details.appUnit;
    record.appProgram = details.appProgram;
    if (record.pid == platform::kIdlePid) {
        record.name = QStringLiteral("System Idle Process");
        record.description = QStringLiteral("Percentage of time the processor is idle");
    } else if (m_systemPid && record.pid == *m_systemPid) {
        record.name = QStringLiteral("System");
        record.description = QStringLiteral("Linux kernel");
    } else {
        // Read with the rest, so a program started since the row entered shows its own.
        record.name = details.name;
        record.userName = details.userName;
    }
    if (record.description.isEmpty())
        record.description = record.name;
    record.counterInstance = CounterInstanceName(record.name, record.instanceIndex, record.pid);
    m_table->SetCell(row, kName, record.name);
    m_table->SetCell(row, kUserName, record.userName);
    m_table->SetCell(row, kImageType,
                     details.is32Bit ? QStringLiteral("32 bit") : QStringLiteral("64 bit"));
    m_table->SetCell(row, kCommandLine, details.commandLine);
    m_table->SetCell(row, kImagePath, OutsideText(details.imagePath));
    m_table->SetCell(row, kDescription, record.description);
    m_table->SetCell(row, kDep,
                     !details.depFlags        ? QStringLiteral("N/A")
                     : *details.depFlags == 1 ? QStringLiteral("Enabled")
                                              : QStringLiteral("Disabled"));
}

void CDetailsView::OnProgramChanged(std::uint64_t serial) {
    const int row = FindRowBySerial(serial);
    if (row < 0)
        return;
    const std::shared_ptr<ProcessRecord> record = m_table->SharedRecord(row);
    IconCache* icons = KestrinApp().m_imlSystem;
    // Until the desktop entries are read a look-up would wait for them; the next
    // sample asks again.
    if (IsSpecial(record->pid) || !record->hProcess || (icons && !icons->IsReady())) {
        record->refillPending = false;
        return;
    }
    const ProcessDetails image = ReadProcessImage(record->pid, m_paths, icons);
    // Read by PID: they count only if the record's process still lives, so a
    // reused PID never lends its attributes to an ended process's row.
    if (!image.stamp || record->hProcess.HasExited()) {
        record->refillPending = false;
        return;
    }
    ApplyImage(row, image);
    const bool isApp = IsAppProcess(record->pid, KestrinApp().m_dwOwnPid, m_windows.Snapshot(),
                                    image.appUnit.get());
    record->processType =
        ClassifyProcess(image.systemAccount, record->imagePath, m_serviceHostPath, isApp);
    m_table->RowsChanged(row, row);
    m_table->NotifyRefilled(record);
    KeepSorted();
}

// A poll's starts enter the table in one insertion, the last one on top, as
// if each had been put on top in turn.
void CDetailsView::OnStarted(std::vector<StartedProcess>& processes) {
    AppState& app = KestrinApp();
    std::vector<StartedProcess*> batch;
    std::vector<std::shared_ptr<ProcessRecord>> records;
    QHash<QString, int> met;
    QSet<std::uint32_t> pending;  // the PIDs of `records`
    const auto flush = [&] {
        if (records.empty())
            return;
        std::vector<std::shared_ptr<ProcessRecord>> top(records.rbegin(), records.rend());
        m_table->InsertAtTop(std::move(top));
        const int count = static_cast<int>(batch.size());
        for (int i = 0; i < count; ++i)
            FillProcessRow(count - 1 - i, batch[i]->details);
        m_table->RowsChanged(0, count - 1);
        // New rows go where the sort puts them, in the same batch.
        KeepSorted();
        app.m_sysInfo.m_nProcessCount += count;
        for (const std::shared_ptr<ProcessRecord>& record : records) {
            for (QObject* receiver : {m_pProcessesList ? m_pProcessesList : this, m_pUsersView}) {
                if (receiver) {
                    QCoreApplication::postEvent(receiver,
                                                new ProcessRecordEvent(UM_PROCESS_CREATED, record));
                }
            }
        }
        batch.clear();
        records.clear();
        met.clear();
        pending.clear();
    };
    for (StartedProcess& process : processes) {
        const std::uint32_t pid = process.entry.pid;
        // A PID met twice in one poll: the first one's row must exist first.
        if (pending.contains(pid))
            flush();
        if (const int known = m_table->FindRowByPid(pid); known >= 0) {
            // The same process seen twice keeps its one row; a row left by an
            // earlier owner of the PID goes.
            if (m_table->Record(known)->hProcess.StartTime() == process.entry.handle.StartTime()) {
                continue;
            }
            RemoveProcess(pid);
        }
        auto record = MakeRecord(process.entry);
        record->instanceIndex = m_table->CountNamed(record->name) + met[record->name]++;
        record->processType = ClassifyProcess(process.entry.systemAccount, record->imagePath,
                                              m_serviceHostPath, process.isApp);
        batch.push_back(&process);
        records.push_back(std::move(record));
        pending.insert(pid);
    }
    flush();
}

void CDetailsView::OnExited(const std::vector<std::uint32_t>& pids) {
    for (std::uint32_t pid : pids)
        RemoveProcess(pid);
}

void CDetailsView::OnMoved(const std::vector<MovedProcess>& moved) {
    for (const MovedProcess& process : moved) {
        const int row = m_table->FindRowByPid(process.pid);
        if (row < 0)
            continue;
        ProcessRecord& record = *m_table->Record(row);
        // Another process under the same PID, or already being read again.
        if (record.hProcess.StartTime() != process.startTime || record.refillPending)
            continue;
        record.refillPending = true;
        OnProgramChanged(record.serial);
    }
}

void CDetailsView::RemoveProcess(std::uint32_t pid) {
    const int row = m_table->FindRowByPid(pid);
    if (row < 0)
        return;
    std::shared_ptr<ProcessRecord> record = m_table->RemoveRow(row);
    for (QObject* receiver : {m_pProcessesList, m_pUsersView}) {
        if (receiver) {
            QCoreApplication::postEvent(receiver,
                                        new ProcessRecordEvent(UM_PROCESS_DELETED, record));
        }
    }
    --KestrinApp().m_sysInfo.m_nProcessCount;
}

void CDetailsView::SortByColumn(int column) {
    if (column < 0 || column >= static_cast<int>(kDetailsColumnCount))
        return;
    DetailsSorter next = m_sorter;
    next.Click(column);
    // Rows off screen are not sampled, yet their names decide the order.
    if (IsDetailsTextColumn(column))
        RefillChangedPrograms();
    SetSort(next.Column(), next.Descending());
}

void CDetailsView::SetSort(int column, bool descending) {
    m_sorter.Set(column, descending);
    SettingsRecord& settings = KestrinApp().m_settings;
    settings.detailsSortColumn = static_cast<std::uint8_t>(m_sorter.Column() + 1);
    settings.detailsSortDescending = m_sorter.Descending() ? 1 : 0;
    m_list->ShowSortIndicator(m_sorter.Column(), m_sorter.Descending());
    KeepSorted();
}

void CDetailsView::KeepSorted() {
    if (!m_sorter.Plan(*m_table, m_order))
        return;
    const QRect view = m_list->viewport()->rect();
    const int selected = m_list->SelectedRow();
    const bool selectedInView =
        selected >= 0 && m_list->visualRect(m_table->index(selected, 0)).intersects(view);
    // Rows the moves bring into view keep the figures they were placed by until the
    // next tick: sampled now, they would be out of place again at once.
    m_bReordering = true;
    m_table->Reorder(m_order);
    // The selection followed its row; the view follows it too when the user could see it.
    const int moved = m_list->SelectedRow();
    if (selectedInView && moved >= 0) {
        const QModelIndex index = m_table->index(moved, 0);
        if (!m_list->visualRect(index).intersects(view))
            m_list->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
    m_bReordering = false;
}

void CDetailsView::RefillChangedPrograms() {
    // Rows off screen are not sampled, yet their names decide the order: one
    // stat read per row, only when the user sorts by a name.
    std::vector<std::uint64_t> changed;
    for (int row = 0; row < m_table->Count(); ++row) {
        const ProcessRecord& record = *m_table->Record(row);
        if (!record.imageStamp || IsSpecial(record.pid))
            continue;
        const auto stamp =
            platform::ReadProcessSample(record.pid, platform::kSampleImage, m_paths).imageStamp;
        if (stamp && platform::HasStartedProgramSince(*record.imageStamp, *stamp))
            changed.push_back(record.serial);
    }
    for (const std::uint64_t serial : changed)
        OnProgramChanged(serial);
}

void CDetailsView::ShowPopup(unsigned menuId, unsigned popup, const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(menuId);
    if (popup >= menu.items.size())
        return;
    // The command acts on the process selected when the menu opened, even if its
    // row goes while the menu is shown.
    const std::shared_ptr<ProcessRecord> record = m_list->SelectedRecord();
    QMenu* built = BuildPopupMenu(menu.items[popup], this);
    if (menuId == kContextMenuId)
        m_actions->PrepareMenu(built, record.get());
    if (QAction* chosen = built->exec(globalPos))
        OnCommand(chosen->data().toUInt(), record.get());
    built->deleteLater();
}

void CDetailsView::OnCommand(unsigned id) {
    const std::shared_ptr<ProcessRecord> record = m_list->SelectedRecord();
    OnCommand(id, record.get());
}

void CDetailsView::OnCommand(unsigned id, ProcessRecord* record) {
    // Ending here may offer "Kill now" once the polite request has had its time.
    if (m_actions->Run(id, record, true))
        return;
    switch (id) {
        case cmd::kGoToServices:
            if (record) {
                emit servicesRequested(record->pid);
            } else {
                emit tabRequested(4);
            }
            return;
        case cmd::kSelectColumns: {
            CSelColumnsDlg dialog(m_list, KestrinApp().m_settings.detailsColumns.data(), this);
            dialog.exec();
            return;
        }
        default:
            return;  // shown without behaviour
    }
}

void CDetailsView::OnSelectionChanged() {
    const std::shared_ptr<ProcessRecord> record = m_list->SelectedRecord();
    m_btnEndProcess->setEnabled(m_actions->CanEnd(record.get()));
}

void CDetailsView::OnPriorityChanged(std::uint64_t serial) {
    const int row = FindRowBySerial(serial);
    if (row < 0)
        return;
    ProcessRecord& record = *m_table->Record(row);
    const platform::PriorityClass priority = m_actions->CurrentPriority(record);
    record.basePriority = static_cast<std::uint8_t>(priority);
    m_table->SetCell(row, kBasePriority, PriorityClassName(priority));
    m_table->RowsChanged(row, row);
    KeepSorted();
}

bool CDetailsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            OnCommand(cmd::kEndProcess);
            return true;
        }
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            OpenRowMenuFromKeyboard();
            return true;
        }
    }
    return CTabView::eventFilter(watched, event);
}

void CDetailsView::OpenRowMenuFromKeyboard() {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            m_list->viewport()->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(m_list->viewport(), &event);
}

void CDetailsView::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

void CDetailsView::LayoutChildren() {
    const int w = width();
    const int h = height();
    m_list->setGeometry(-1, -1, w + 2, h - 48);
    m_btnEndProcess->setGeometry(w + 1 - 110, h + 1 - 50 + 13, 90, 24);
}

}  // namespace kestrin
