#include "details/CDetailsView.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <thread>

#include "details/CSelColumnsDlg.h"
#include "details/CVelListCtrl.h"
#include "details/DetailsSort.h"
#include "platform/FileManager.h"
#include "platform/ProcessSample.h"
#include "platform/WindowSnapshotter.h"
#include "procinfo/CpuUsage.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessClassifier.h"
#include "procinfo/ProcessFormats.h"
#include "procinfo/ProcessRecordEvent.h"
#include "procinfo/ProcessTable.h"
#include "ui/AppState.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

enum Column {
    kName = 0,
    kImageType = 1,
    kPid = 2,
    kStatus = 3,
    kUserName = 4,
    kSessionId = 5,
    kCpu = 6,
    kCpuTime = 7,
    kWorkingSet = 8,
    kPeakWorkingSet = 9,
    kWorkingSetDelta = 10,
    kPrivateWorkingSet = 11,
    kCommitSize = 12,
    kPagedPool = 13,
    kNonPagedPool = 14,
    kPageFaults = 15,
    kPageFaultDelta = 16,
    kBasePriority = 17,
    kHandles = 18,
    kThreads = 19,
    kUserObjects = 20,
    kGdiObjects = 21,
    kIoReads = 22,
    kIoOtherBytes = 27,
    kImagePath = 28,
    kCommandLine = 29,
    kDescription = 31,
    kDep = 32,
};

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}

QString KB(double bytes) {
    return FormatGrouped(bytes / 1024.0) + QStringLiteral(" KB");
}

}  // namespace

CDetailsView::CDetailsView(QWidget* parent, platform::SysPaths paths)
    : CTabView(parent),
      m_paths(std::move(paths)),
      m_table(new ProcessTable(this)),
      m_list(new CVelListCtrl(this)),
      m_btnEndProcess(new QPushButton(QStringLiteral("End process"), this)),
      m_nProcessors(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) {
    m_list->SetTable(m_table);
    m_table->SetIconProvider([](int index) {
        IconCache* icons = KestrinApp().m_imlSystem;
        return icons ? icons->Icon(index) : QIcon();
    });
    connect(m_list, &CVelListCtrl::headerClicked, this, &CDetailsView::SortByColumn);
    connect(m_list, &CVelListCtrl::rowContextMenu, this,
            [this](const QPoint& pos) { ShowPopup(kContextMenuId, kDetailsListPopup, pos); });
    connect(m_list, &CVelListCtrl::headerContextMenu, this,
            [this](const QPoint& pos) { ShowPopup(kHeaderMenuId, kDetailsHeaderPopup, pos); });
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
    ScanProcesses();
    StartWatcher();
}

void CDetailsView::StoreColumnWidths(SettingsRecord& settings) const {
    for (std::size_t i = 0; i < settings.detailsColumns.size(); ++i) {
        settings.detailsColumns[i].width = m_list->columnWidth(static_cast<int>(i));
    }
}

std::shared_ptr<ProcessRecord> CDetailsView::MakeRecord(ProcessEntry& entry) {
    auto record = std::make_shared<ProcessRecord>();
    record->serial = m_nextSerial++;
    record->pid = entry.pid;
    record->hProcess = std::move(entry.handle);
    record->imagePath = entry.imagePath;
    record->name = entry.name;
    record->userName = entry.userName;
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
    for (std::uint32_t pid : *pids) {
        ProcessEntry entry = ReadProcessEntry(pid, m_systemPid, m_paths);
        auto record = MakeRecord(entry);
        // Same-named processes are numbered in the order they were met; the
        // earlier ones sit below the new row.
        for (int row = 0; row < m_table->Count(); ++row) {
            if (m_table->Record(row)->name == record->name) {
                record->instanceIndex = m_table->Record(row)->instanceIndex + 1;
                break;
            }
        }
        record->processType =
            ClassifyProcess(entry.systemAccount, record->imagePath, m_serviceHostPath,
                            IsAppProcess(pid, app.m_dwOwnPid, windows));
        m_table->InsertAtTop(std::move(record));
    }
    app.m_sysInfo.m_nProcessCount = m_table->Count();
    PostKestrinEvent(m_pProcessesList, UM_PROCESS_LIST_READY);
}

void CDetailsView::StartWatcher() {
    ProcessWatcher::Callbacks callbacks;
    callbacks.rowsFilled = [this](std::vector<FilledRow>& rows) { OnRowsFilled(rows); };
    callbacks.scanDone = [this] { OnScanDone(); };
    callbacks.exited = [this](const std::vector<std::uint32_t>& pids) { OnExited(pids); };
    callbacks.started = [this](std::vector<StartedProcess>& started) { OnStarted(started); };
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
    int first = m_table->Count();
    int last = -1;
    for (const FilledRow& filled : rows) {
        const int row = FindRowBySerial(filled.serial);
        if (row < 0)
            continue;  // ended meanwhile
        FillProcessRow(row, filled.details);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    m_table->RowsChanged(first, last);
}

void CDetailsView::OnScanDone() {
    m_bScanDone.store(1, std::memory_order_release);
    PostKestrinEvent(m_pProcessesList, UM_PROCESS_SCAN_DONE);
}

void CDetailsView::FillProcessRow(int row, const ProcessDetails& details) {
    ProcessRecord& record = *m_table->Record(row);
    record.imagePath = details.imagePath;
    record.commandLine = details.commandLine;
    record.cpuPercent = 0.0;
    record.description = details.description;
    record.lastDiskBytes = details.diskBytes;
    record.iconIndex = details.iconIndex;
    if (record.description.isEmpty())
        record.description = record.name;
    m_table->SetCell(row, kPid, QString::number(record.pid));
    m_table->SetCell(row, kUserName, record.userName);
    if (record.pid == platform::kIdlePid) {
        record.name = QStringLiteral("System Idle Process");
        record.description = QStringLiteral("Percentage of time the processor is idle");
        m_table->SetCell(row, kName, record.name);
    } else if (m_systemPid && record.pid == *m_systemPid) {
        record.name = QStringLiteral("System");
        record.description = QStringLiteral("NT Kernel && System");
        m_table->SetCell(row, kName, record.name);
    }
    record.counterInstance = CounterInstanceName(record.name, record.instanceIndex, record.pid);
    m_table->SetCell(row, kSessionId, QString::number(details.sessionId));
    m_table->SetCell(row, kImageType,
                     details.is32Bit ? QStringLiteral("32 bit") : QStringLiteral("64 bit"));
    record.privateWorkingSetKB = details.privateWorkingSetKB;
    m_table->SetCell(row, kPrivateWorkingSet,
                     FormatGrouped(record.privateWorkingSetKB) + QStringLiteral(" KB"));
    m_table->SetCell(row, kCommandLine, details.commandLine);
    m_table->SetCell(row, kImagePath, details.imagePath);
    m_table->SetCell(row, kDescription, record.description);
    m_table->SetCell(row, kDep,
                     !details.depFlags        ? QStringLiteral("N/A")
                     : *details.depFlags == 1 ? QStringLiteral("Enabled")
                                              : QStringLiteral("Disabled"));
    m_table->SetCell(row, kBasePriority, PriorityClassName(details.priority));
    record.filled = true;
}

void CDetailsView::OnStarted(std::vector<StartedProcess>& processes) {
    for (StartedProcess& process : processes)
        AddProcess(process);
}

void CDetailsView::AddProcess(StartedProcess& process) {
    AppState& app = KestrinApp();
    const std::uint32_t pid = process.entry.pid;
    if (const int known = m_table->FindRowByPid(pid); known >= 0) {
        const ProcessRecord& old = *m_table->Record(known);
        // The same process seen twice keeps its one row; a row left by an
        // earlier owner of the PID goes.
        if (old.hProcess.StartTime() == process.entry.handle.StartTime())
            return;
        RemoveProcess(pid);
    }
    auto record = MakeRecord(process.entry);
    for (int row = 0; row < m_table->Count(); ++row) {
        if (m_table->Record(row)->name == record->name)
            ++record->instanceIndex;
    }
    record->processType = ClassifyProcess(process.entry.systemAccount, record->imagePath,
                                          m_serviceHostPath, process.isApp);
    m_table->InsertAtTop(record);
    FillProcessRow(0, process.details);
    m_table->RowsChanged(0, 0);
    ++app.m_sysInfo.m_nProcessCount;
    QCoreApplication::postEvent(m_pProcessesList ? m_pProcessesList : this,
                                new ProcessRecordEvent(UM_PROCESS_CREATED, record));
    if (m_pUsersView) {
        QCoreApplication::postEvent(m_pUsersView,
                                    new ProcessRecordEvent(UM_PROCESS_CREATED, record));
    }
}

void CDetailsView::OnExited(const std::vector<std::uint32_t>& pids) {
    for (std::uint32_t pid : pids)
        RemoveProcess(pid);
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

double CDetailsView::GetProcessCpuUsage(ProcessRecord& record, double* totalTime) {
    if (record.pid == platform::kIdlePid) {
        record.cpuPercent = std::max(0.0, 100.0 - KestrinApp().m_sysInfo.m_dCpuPercent);
        return record.cpuPercent;
    }
    const platform::ProcessSample sample =
        platform::ReadProcessSample(record.pid, platform::kSampleTimes, m_paths);
    if (!sample.times)
        return record.cpuPercent;
    if (totalTime)
        *totalTime = static_cast<double>(sample.times->kernel + sample.times->user);
    return UpdateCpuUsage(record, platform::MonotonicTime100ns(), sample.times->kernel,
                          sample.times->user, m_nProcessors);
}

void CDetailsView::OnRefresh() {
    if (!IsScanDone() || m_table->Count() == 0)
        return;
    const QRect client = m_list->UpdateColumnsInView();
    const int first = m_list->indexAt(QPoint(0, 0)).row();
    if (first < 0)
        return;
    int last = m_list->indexAt(QPoint(0, client.bottom())).row();
    if (last < 0)
        last = m_table->Count() - 1;
    for (int row = first; row <= last; ++row)
        RefreshRow(row);
    m_table->RowsChanged(first, last);
}

void CDetailsView::RefreshRow(int row) {
    const auto& columns = KestrinApp().m_settings.detailsColumns;
    const auto shown = [&columns](int column) { return columns[column].visible != 0; };
    const auto anyShown = [&shown](int from, int to) {
        for (int c = from; c <= to; ++c) {
            if (shown(c))
                return true;
        }
        return false;
    };
    ProcessRecord& record = *m_table->Record(row);
    const auto set = [&](int column, const QString& text) {
        if (shown(column))
            m_table->SetCell(row, column, text);
    };

    // Memory is read every time: the deltas and the private set follow it.
    unsigned what = platform::kSampleMemory | platform::kSampleThreads;
    if (anyShown(kCpu, kCpuTime))
        what |= platform::kSampleTimes;
    if (anyShown(kIoReads, kIoOtherBytes))
        what |= platform::kSampleIo;
    if (shown(kHandles))
        what |= platform::kSampleHandles;
    const platform::ProcessSample sample = platform::ReadProcessSample(record.pid, what, m_paths);

    std::optional<double> totalTime;
    if (anyShown(kCpu, kCpuTime)) {
        if (record.pid == platform::kIdlePid) {
            GetProcessCpuUsage(record);
        } else if (sample.times) {
            UpdateCpuUsage(record, platform::MonotonicTime100ns(), sample.times->kernel,
                           sample.times->user, m_nProcessors);
        }
        if (sample.times) {
            totalTime = static_cast<double>(sample.times->kernel + sample.times->user);
        }
        set(kCpu, FormatCpuPercent(record.cpuPercent));
    }

    const double oldFaults = record.pageFaults;
    const double oldWorkingSet = record.workingSet;
    if (sample.memory) {
        const platform::ProcessMemory& memory = *sample.memory;
        record.workingSet = static_cast<double>(memory.workingSet);
        record.peakWorkingSet = static_cast<double>(memory.peakWorkingSet);
        record.pagedPool = static_cast<double>(memory.pagedPool.value_or(0));
        record.nonPagedPool = static_cast<double>(memory.nonPagedPool);
        record.pageFaults = static_cast<double>(memory.pageFaults);
        record.commitSize = static_cast<double>(memory.privateUsage);
        set(kWorkingSet, KB(record.workingSet));
        set(kPeakWorkingSet, KB(record.peakWorkingSet));
        set(kPagedPool, memory.pagedPool ? KB(record.pagedPool) : QStringLiteral("N/A"));
        set(kNonPagedPool, KB(record.nonPagedPool));
        set(kPageFaults, FormatGrouped(record.pageFaults));
        set(kCommitSize, FormatGrouped(record.commitSize / 1024.0));
        set(kPageFaultDelta, FormatDelta(record.pageFaults - oldFaults));
        set(kWorkingSetDelta, FormatDeltaKB(record.workingSet - oldWorkingSet));
        if (record.workingSet != oldWorkingSet && shown(kPrivateWorkingSet)) {
            const auto priv = platform::ReadProcessSample(
                record.pid, platform::kSamplePrivateWorkingSet, m_paths);
            if (priv.privateWorkingSetBytes) {
                record.privateWorkingSetKB =
                    static_cast<double>(*priv.privateWorkingSetBytes >> 10);
                set(kPrivateWorkingSet,
                    FormatGrouped(record.privateWorkingSetKB) + QStringLiteral(" KB"));
            }
        }
    }

    m_table->SetCell(row, kStatus, QStringLiteral("Running"));
    set(kHandles, QString::number(sample.handles));
    if (anyShown(kUserObjects, kGdiObjects)) {
        const platform::GuiResources gui = m_windows.ResourceCounts(record.pid);
        set(kUserObjects, QString::number(gui.userObjects));
        set(kGdiObjects, QString::number(gui.gdiObjects));
    }
    if (sample.io) {
        const platform::ProcessIo& io = *sample.io;
        const std::uint64_t values[] = {io.readOperations, io.writeOperations, io.otherOperations,
                                        io.readBytes,      io.writeBytes,      io.otherBytes};
        for (int i = 0; i < 6; ++i) {
            set(kIoReads + i,
                record.pid == platform::kIdlePid ? QString() : QString::number(values[i]));
        }
    }
    if (totalTime)
        set(kCpuTime, FormatCpuTime(*totalTime));
    if (sample.threads)
        set(kThreads, QString::number(*sample.threads));
}

void CDetailsView::SortByColumn(int column) {
    m_table->Sort([column](const ProcessRecord& a, const ProcessRecord& b) {
        return CompareDetailsRows(a, b, column) < 0;
    });
}

void CDetailsView::ShowPopup(unsigned menuId, unsigned popup, const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(menuId);
    if (popup >= menu.items.size())
        return;
    QMenu* built = BuildPopupMenu(menu.items[popup], this);
    if (QAction* chosen = built->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    built->deleteLater();
}

void CDetailsView::OnCommand(unsigned id) {
    const int row = m_list->SelectedRow();
    ProcessRecord* record = row >= 0 ? m_table->Record(row) : nullptr;
    switch (id) {
        case cmd::kEndProcess:
            // The row goes when the watcher sees the process end.
            if (record)
                record->hProcess.Terminate();
            return;
        case cmd::kOpenFileLocation:
            if (record) {
                platform::ShowInFileManager(FromUtf8(platform::ProcessImagePath(record->pid)));
            }
            return;
        case cmd::kGoToServices:
            emit tabRequested(4);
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
