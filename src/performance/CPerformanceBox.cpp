#include "performance/CPerformanceBox.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTimerEvent>

#include "performance/CInfoBox.h"
#include "performance/CMemCompBox.h"
#include "performance/CPItemList.h"
#include "performance/CWaveBox.h"
#include "performance/CpuMonitor.h"
#include "performance/CpuTexts.h"
#include "performance/GraphHistory.h"
#include "performance/PageLayout.h"
#include "performance/SmbiosMemoryDevices.h"
#include "platform/CpuIdentity.h"
#include "platform/SystemMemory.h"
#include "ui/AppState.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"
#include "ui/StringTable.h"

namespace kestrin {

namespace {

constexpr int kBorder = 1;
constexpr double kGB = 1024.0 * 1024.0 * 1024.0;
const QColor kCaptionColor(112, 112, 112);
const QColor kTitleColor(52, 52, 52);
const QColor kBorderColor(100, 100, 100);
const QColor kCpuLine(17, 125, 187);
const QColor kCpuGrid(217, 234, 244);
const QColor kMemoryLine(139, 18, 174);
const QColor kMemoryGrid(236, 222, 240);

constexpr unsigned kStrFourMinutes = 155;
constexpr unsigned kStrSixtySeconds = 156;
constexpr unsigned kStrThirtySeconds = 157;

QFont TahomaFont(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

void SetTextColor(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// The time span the stored update speed gives the graphs; empty when paused.
QString TimeSpanText(float interval) {
    if (interval == 0.5f)
        return LoadString(kStrThirtySeconds);
    if (interval == 1.0f)
        return LoadString(kStrSixtySeconds);
    if (interval == 4.0f)
        return LoadString(kStrFourMinutes);
    return {};
}

}  // namespace

CPerformanceBox::CPerformanceBox(QWidget* parent) : QWidget(parent), m_list(new CPItemList(this)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, KestrinApp().m_brWhite);
    setPalette(pal);
    CreateControls();
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CPerformanceBox::OnSelectionChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            &CPerformanceBox::OnListContextMenu);
}

CPerformanceBox::~CPerformanceBox() {
    if (m_setupThread.joinable())
        m_setupThread.join();
    // The list may live in the view by now; its rows point at our records.
    delete m_list;
}

// ---------------------------------------------------------------- controls

void CPerformanceBox::CreateControls() {
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    AddControl(IDC_TITLE, QStringLiteral("Item"), QRect(14, 11, 76, 17), left);
    AddControl(IDC_CAPTION, QStringLiteral("% Utilization over 60 seconds"), QRect(13, 35, 101, 9),
               left);
    AddControl(IDC_GRAPH_MAX, QStringLiteral("100%"), QRect(217, 35, 25, 9), right);
    AddControl(IDC_SUBTITLE, QStringLiteral("Item Name"), QRect(71, 18, 186, 11), right);
    AddControl(IDC_TIME_SPAN, QStringLiteral("60 seconds"), QRect(16, 57, 101, 9), left);
    AddControl(IDC_GRAPH_MIN, QStringLiteral("0"), QRect(176, 57, 76, 9), right);
    AddControl(IDC_CAPTION2, QStringLiteral("-"), QRect(16, 78, 62, 9), left);
    AddControl(IDC_MAX2, QStringLiteral("100%"), QRect(193, 78, 76, 9), right);
    AddControl(IDC_TIME_SPAN2, QStringLiteral("60 seconds"), QRect(14, 105, 76, 9), left);
    AddControl(IDC_MIN2, QStringLiteral("0"), QRect(207, 105, 76, 9), right);

    SetTextColor(Control(IDC_CAPTION), kCaptionColor);
    SetTextColor(Control(IDC_GRAPH_MAX), kCaptionColor);
    SetTextColor(Control(IDC_TITLE), kTitleColor);
    SetTextColor(Control(IDC_SUBTITLE), kTitleColor);
    Control(IDC_TITLE)->setFont(TahomaFont(30));
    Control(IDC_SUBTITLE)->setFont(TahomaFont(17));
    // The title's height follows its font; the subtitle keeps its top and height.
    QLabel* title = Control(IDC_TITLE);
    title->resize(title->width(), std::max(title->height(), title->sizeHint().height()));
    QLabel* subtitle = Control(IDC_SUBTITLE);
    subtitle->resize(subtitle->width(),
                     std::max(subtitle->height(), subtitle->sizeHint().height()));
}

QLabel* CPerformanceBox::AddControl(int id, const QString& text, QRect dialogUnits,
                                    Qt::Alignment align) {
    // Dialog units: a quarter of the average character width, an eighth of the line height.
    const QFontMetrics metrics(font());
    const int bx = metrics.averageCharWidth();
    const int by = metrics.height();
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::number(id));  // found by id, like a dialog control
    label->setAlignment(align);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(dialogUnits.x() * bx / 4 + kBorder, dialogUnits.y() * by / 8 + kBorder,
                       dialogUnits.width() * bx / 4, dialogUnits.height() * by / 8);
    m_controls[id] = label;
    return label;
}

QLabel* CPerformanceBox::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QRect CPerformanceBox::ClientRect() const {
    return QRect(0, 0, std::max(0, width() - 2 * kBorder), std::max(0, height() - 2 * kBorder));
}

void CPerformanceBox::Place(QWidget* widget, const QRect& client) {
    if (!widget)
        return;
    widget->setGeometry(client.translated(kBorder, kBorder));
    widget->update();
}

// A title wider than its box grows the box rather than being cut.
void CPerformanceBox::SetTitle(const QString& text) {
    QLabel* title = Control(IDC_TITLE);
    title->setText(text);
    const int needed = title->fontMetrics().horizontalAdvance(text) + 4;
    if (needed > title->width() || title->property("templateWidth").isValid()) {
        if (!title->property("templateWidth").isValid()) {
            title->setProperty("templateWidth", title->width());
        }
        title->resize(std::max(needed, title->property("templateWidth").toInt()), title->height());
    }
}

void CPerformanceBox::SetTimeSpanText(const QString& text) {
    Control(IDC_TIME_SPAN)->setText(text);
    Control(IDC_TIME_SPAN2)->setText(text);
}

// ------------------------------------------------------------------- pages

void CPerformanceBox::BuildPages() {
    if (!m_items.empty())
        return;
    ReadCpuIdentity();
    m_cpu = std::make_unique<CpuMonitor>(m_nProcessors);
    m_cpu->TakeBaseline();

    if (QWidget* view = parentWidget()) {
        m_list->setParent(view);
        m_list->show();
    }
    BuildCpuInfo();
    BuildMemoryInfo();
    BuildCpuGraphs();
    InsertCpuItem();
    InsertMemoryItem();

    const QString span = TimeSpanText(KestrinApp().m_settings.updateInterval);
    if (!span.isEmpty())
        SetTimeSpanText(span);
    m_list->SelectItem(0);
    m_list->setGeometry(0, 0, 187, 300);
    SetTitle(QStringLiteral("CPU"));
    Control(IDC_SUBTITLE)->setText(m_strCpuName);
    LayoutPage(-1);
}

void CPerformanceBox::ReadCpuIdentity() {
    SystemInfo& info = KestrinApp().m_sysInfo;
    m_strCpuName = QString::fromStdString(platform::ProcessorName().value_or(std::string()));
    m_nProcessors = 1;
    ReadProcessorTopology(info);
    m_nProcessors = info.m_nLogicalProcessors;
    if (m_nProcessors <= 0) {
        m_nProcessors = platform::OnlineProcessorCount();
        info.m_nLogicalProcessors = m_nProcessors;
    }
    const auto maxClock = platform::MaximumClockMHz();
    m_strMaxSpeed = maxClock ? FormatClock(maxClock) : QStringLiteral(" ");
    m_strVirtualization = VirtualizationText(platform::ReadVirtualization());
}

void CPerformanceBox::BuildCpuInfo() {
    m_pCpuInfo = new CInfoBox(this);
    m_pCpuInfo->show();
    m_pCpuInfo->m_kind = PIK_CPU;
    auto& cells = m_pCpuInfo->m_entries;
    const char* labels[] = {"Utilization", "Speed", "Processes", "Threads", "Handles", "Up time"};
    for (int i = 0; i < 6; ++i)
        cells[i].strLabel = QString::fromLatin1(labels[i]);
    cells[6].strLabel = QStringLiteral(
        "Maximum speed:\nSockets:\nCores:\nLogical processors:\nVirtualization:\nL1 cache:\nL2 "
        "cache:\nL3 cache:");
    const QRect threads = cells[3].rcCell;
    cells[4].rcCell = threads.translated(threads.width(), 0);
    cells[5].rcCell.setLeft(cells[0].rcCell.left());
    cells[6].rcCell.setLeft(cells[6].rcCell.left() + 22);
    RefreshCpuPage();
}

void CPerformanceBox::BuildMemoryInfo() {
    m_pMemInfo = new CInfoBox(this);
    m_pMemInfo->m_kind = PIK_MEMORY;
    auto& cells = m_pMemInfo->m_entries;
    const char* labels[] = {"In use", "Available",  "Committed",
                            "Cached", "Paged pool", "Non-paged pool"};
    for (int i = 0; i < 6; ++i)
        cells[i].strLabel = QString::fromLatin1(labels[i]);
    cells[6].strLabel = QStringLiteral("Speed:\nSlots used:\nForm factor:\nHardware reserved:");
    for (int i : {1, 3, 5})
        cells[i].rcCell.translate(30, 0);
    RefreshMemoryPage(true);
}

void CPerformanceBox::BuildCpuGraphs() {
    const bool kernel = KestrinApp().m_settings.showKernelTimes != 0;
    const GridShape grid = ProcessorGrid(m_nProcessors);
    m_pCpuGraph = new CWaveBox(this);
    m_pCpuGraph->SetGrid(1, 1);
    m_pCpuGridGraph = new CWaveBox(this);
    m_pCpuGridGraph->SetGrid(grid.rows, grid.cols);
    for (CWaveBox* graph : {m_pCpuGraph, m_pCpuGridGraph}) {
        graph->hide();
        graph->m_crLine = kCpuLine;
        graph->m_crBack = Qt::white;
        graph->m_crGrid = kCpuGrid;
        graph->m_bShowSecond = kernel ? 1 : 0;
    }
    m_list->m_pCpuValues = m_pCpuGraph->m_pValues.data();
}

int CPerformanceBox::AddItem(const QString& title, std::unique_ptr<PerformanceItem> record) {
    const int index = m_list->InsertItem(m_list->GetItemCount(), title);
    m_list->SetItemData(index, record.get());
    m_items.push_back(std::move(record));
    return index;
}

void CPerformanceBox::InsertCpuItem() {
    auto record = std::make_unique<PerformanceItem>();
    record->kind = PIK_CPU;
    record->nIndex = -1;
    record->pGraph = KestrinApp().m_settings.cpuGraphMode == 1 ? m_pCpuGridGraph : m_pCpuGraph;
    record->pInfo = m_pCpuInfo;
    const int index = AddItem(QStringLiteral("CPU"), std::move(record));
    m_list->SetItemText(index, 1, QStringLiteral("0.00%   GHz"));
    m_list->SetItemText(index, 2, m_strCpuName);
    m_list->SetItemText(index, 3, QStringLiteral("% Utilization"));
    m_list->SetItemText(index, 4, QStringLiteral("100%"));
}

void CPerformanceBox::InsertMemoryItem() {
    const SystemInfo& info = KestrinApp().m_sysInfo;
    m_pMemGraph = new CWaveBox(this);
    m_pMemGraph->SetGrid(1, 1);
    m_pMemGraph->hide();
    m_pMemGraph->m_crLine = kMemoryLine;
    m_pMemGraph->m_crBack = Qt::white;
    m_pMemGraph->m_crGrid = kMemoryGrid;

    m_pMemComp = new CMemCompBox(this);
    m_pMemComp->hide();
    m_pMemComp->m_crBorder = kMemoryLine;
    m_pMemComp->m_crFree = Qt::white;
    m_pMemComp->m_crReserved = QColor(205, 205, 205);
    m_pMemComp->m_crInUse = QColor(236, 222, 240);
    m_pMemComp->m_crModified = QColor(208, 172, 217);
    m_pMemComp->m_crStandby = QColor(252, 239, 255);

    auto record = std::make_unique<PerformanceItem>();
    record->kind = PIK_MEMORY;
    record->nIndex = -1;
    record->pGraph = m_pMemGraph;
    record->pInfo = m_pMemInfo;
    record->pExtra = m_pMemComp;
    const int index = AddItem(QStringLiteral("Memory"), std::move(record));
    const double totalGB = static_cast<double>(info.m_ullTotalPhys) / kGB;
    m_list->SetItemText(index, 1, QString::asprintf("0.0/%0.1f GB (0.00%%)", totalGB));
    m_list->SetItemText(
        index, 2,
        QString::asprintf("%.0f GB ",
                          static_cast<double>(info.m_nInstalledMemoryKB) / (1024.0 * 1024.0)) +
            info.m_strMemoryType);
    m_list->SetItemText(index, 3, QStringLiteral("Memory useage"));
    m_list->SetItemText(index, 4, QString::asprintf("%0.1f GB", totalGB));
}

void CPerformanceBox::RefreshCpuPage() {
    if (!m_pCpuInfo)
        return;
    const AppState& app = KestrinApp();
    const SystemInfo& info = app.m_sysInfo;
    if (const auto counts = platform::ReadTaskCounts())
        m_taskCounts = counts;
    const platform::TaskCounts counts = m_taskCounts.value_or(platform::TaskCounts{});
    auto& cells = m_pCpuInfo->m_entries;
    cells[0].strValue = QString::asprintf("%0.0f%%", info.m_dCpuPercent);
    cells[1].strValue = FormatClock(platform::CurrentClockMHz());
    cells[2].strValue = QString::number(info.m_nProcessCount);
    cells[3].strValue = QString::number(counts.threads);
    cells[4].strValue = QString::number(counts.handles);
    cells[5].strValue = FormatUptime(app.m_uptime);
    cells[6].strValue = m_strMaxSpeed + QLatin1Char('\n') + QString::number(info.m_nSockets) +
                        QLatin1Char('\n') + QString::number(info.m_nCores) + QLatin1Char('\n') +
                        QString::number(info.m_nLogicalProcessors) + QLatin1Char('\n') +
                        m_strVirtualization + QLatin1Char('\n') + info.m_strL1Cache +
                        QLatin1Char('\n') + info.m_strL2Cache + QLatin1Char('\n') +
                        info.m_strL3Cache;
}

void CPerformanceBox::RefreshMemoryPage(bool withModules) {
    if (!m_pMemInfo)
        return;
    SystemInfo& info = KestrinApp().m_sysInfo;
    auto& cells = m_pMemInfo->m_entries;
    const auto values = MemoryCellValues(m_perfInfo, m_memFigures);
    for (std::size_t i = 0; i < values.size(); ++i)
        cells[i].strValue = values[i];
    if (!withModules)
        return;

    const MemoryDeviceSummary modules = ReadMemoryDevices();
    info.m_strMemoryType = modules.type;
    // The modules' own sizes are the best account of what is installed.
    if (modules.installedKB > 0)
        info.m_nInstalledMemoryKB = modules.installedKB;
    if (info.m_ullTotalPhys == 0) {
        if (const auto total = platform::TotalPhysicalMemoryBytes())
            info.m_ullTotalPhys = *total;
    }
    const double reservedMB =
        static_cast<double>(HardwareReservedBytes(info.m_nInstalledMemoryKB, info.m_ullTotalPhys)) /
        (1024.0 * 1024.0);
    // A blank keeps the lines below in their rows when there is no form factor.
    const QString formFactor =
        modules.formFactor.isEmpty() ? QStringLiteral(" ") : modules.formFactor;
    cells[6].strValue = QString::asprintf("%d MHz\n%d of %d\n", modules.speedMHz, modules.occupied,
                                          modules.slotCount) +
                        formFactor + QString::asprintf("\n%0.0f MB", reservedMB);
}

// ------------------------------------------------------------------ layout

void CPerformanceBox::LayoutPage(int index) {
    const QRect client = ClientRect();
    int right = PageRight(client.width());
    const PerformanceItem* cpu = m_list->GetItemData(0);
    if (index < 0)
        index = m_list->GetSelectedItem();
    const PerformanceItem* record = m_list->GetItemData(index);
    if (cpu && cpu->pGraph && record && record->pGraph) {
        const PageLayout layout =
            ComputePageLayout(client.width(), client.height(), record->kind, record->pExtra);
        right = layout.right;
        Place(Control(IDC_GRAPH_MAX), layout.graphMax);
        Place(record->pGraph, layout.graph);
        Place(Control(IDC_TIME_SPAN), layout.timeSpan);
        Place(Control(IDC_GRAPH_MIN), layout.graphMin);
        Place(Control(IDC_CAPTION2), layout.caption2);
        Place(Control(IDC_MAX2), layout.max2);
        if (record->pExtra)
            Place(record->pExtra, layout.extra);
        Place(record->pInfo, layout.info);
        Place(Control(IDC_TIME_SPAN2), layout.timeSpan2);
        Place(Control(IDC_MIN2), layout.min2);
    }
    // The subtitle runs from just right of the title to the graph's right edge.
    QLabel* title = Control(IDC_TITLE);
    QLabel* subtitle = Control(IDC_SUBTITLE);
    const int left = title->geometry().right() + 1 + 5;
    subtitle->setGeometry(left, subtitle->y(), std::max(0, right + kBorder - left),
                          subtitle->height());
}

void CPerformanceBox::OnSelectionChanged() {
    const int s = m_list->GetSelectedItem();
    if (s < 0)
        return;
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        const PerformanceItem* record = m_list->GetItemData(i);
        if (!record || !record->pGraph || !record->pInfo)
            continue;
        const bool shown = i == s;
        record->pGraph->setVisible(shown);
        record->pInfo->setVisible(shown);
        if (record->pExtra)
            record->pExtra->setVisible(shown);
    }
    const PerformanceItem* selected = m_list->GetItemData(s);
    const PerformanceItemKind kind = selected ? selected->kind : PIK_CPU;
    const std::initializer_list<int> below = {IDC_CAPTION2, IDC_MAX2, IDC_TIME_SPAN2, IDC_MIN2};
    if (kind == PIK_DISK) {
        Control(IDC_CAPTION2)->setText(QStringLiteral("Disk transfer rate"));
        Control(IDC_MAX2)->setText(selected->strScaleLabel);
        for (int id : below)
            Control(id)->show();
    } else if (kind == PIK_MEMORY) {
        Control(IDC_CAPTION2)->setText(QStringLiteral("Memory composition"));
        Control(IDC_MAX2)->setText(QString());
        Control(IDC_CAPTION2)->show();
        Control(IDC_MAX2)->show();
        Control(IDC_TIME_SPAN2)->hide();
        Control(IDC_MIN2)->hide();
    } else {
        for (int id : below)
            Control(id)->hide();
    }
    const bool perProcessor = kind == PIK_CPU && KestrinApp().m_settings.cpuGraphMode == 1;
    Control(IDC_TIME_SPAN)->setVisible(!perProcessor);
    Control(IDC_GRAPH_MIN)->setVisible(!perProcessor);
    Control(IDC_CAPTION)->setText(m_list->GetItemText(s, 3));
    Control(IDC_GRAPH_MAX)->setText(m_list->GetItemText(s, 4));
    SetTitle(m_list->GetItemText(s, 0));
    LayoutPage(s);
    Control(IDC_SUBTITLE)->setText(m_list->GetItemText(s, 2));
    m_list->viewport()->update();
    update();
}

// -------------------------------------------------------------------- tick

void CPerformanceBox::Sample() {
    if (!m_cpu)
        return;
    const std::size_t n = static_cast<std::size_t>(m_list->GetItemCount());
    // Per item: the main value, the second value and a transfer rate.
    std::vector<double> values(n), seconds(n), rates(n);
    SampleMemory();
    if (n > 1)
        values[1] = m_fMemoryFraction;
    SampleDevices(values, seconds, rates);
    SampleCpu();
    AdvanceGraphs(values, seconds, rates);

    const int s = m_list->GetSelectedItem();
    if (const PerformanceItem* selected = m_list->GetItemData(s)) {
        if (selected->kind == PIK_CPU) {
            RefreshCpuPage();
        } else if (selected->kind == PIK_MEMORY) {
            if (selected->pExtra)
                selected->pExtra->update();
            RefreshMemoryPage(false);
        }
        if (selected->pInfo)
            selected->pInfo->update();
    }
    m_list->viewport()->update();
}

void CPerformanceBox::SampleMemory() {
    SystemInfo& info = KestrinApp().m_sysInfo;
    if (const auto status = platform::ReadMemoryStatus())
        m_perfInfo = *status;
    m_memFigures = ComputeMemoryFigures(m_perfInfo, info.m_ullTotalPhys);
    info.m_dModifiedBytes = m_memFigures.modifiedBytes;
    info.m_dStandbyBytes = m_memFigures.standbyBytes;
    info.m_ullInUseBytes = m_memFigures.inUseBytes;
    m_list->SetItemText(
        1, 1,
        FormatMemorySummary(m_memFigures.inUseBytes, info.m_ullTotalPhys, m_memFigures.percent));
    m_fMemoryFraction = static_cast<float>(m_memFigures.fraction);
    info.m_dMemoryPercent = m_memFigures.percent;
}

// Disks and adapters: their counters are set up off this thread, so they
// are left alone until the panel is ready.
void CPerformanceBox::SampleDevices(std::vector<double>& values, std::vector<double>& seconds,
                                    std::vector<double>& rates) {
    if (!KestrinApp().m_bPerfReady.load(std::memory_order_acquire))
        return;
    for (std::size_t i = 2; i < values.size(); ++i) {
        PerformanceItem* record = m_list->GetItemData(static_cast<int>(i));
        if (!record)
            continue;
        const auto read = [](const std::unique_ptr<PerformanceCounter>& counter) {
            if (!counter)
                return 0.0;
            counter->Collect();
            return counter->Value();
        };
        const double in = read(record->pCounter2);
        const double out = read(record->pCounter3);
        const double scale = record->fScale > 0 ? record->fScale : 1.0;
        if (record->kind == PIK_DISK) {
            const double busy = read(record->pCounter1);
            m_list->SetItemText(static_cast<int>(i), 1, QString::asprintf("%0.2f%%", busy));
            values[i] = busy / 100.0;
            rates[i] = in / scale;
            seconds[i] = out / scale;
        } else if (record->kind == PIK_NETWORK) {
            const auto kbps = [](double bytes) {
                return static_cast<long long>(static_cast<std::int64_t>(bytes) / 1024 * 8);
            };
            m_list->SetItemText(
                static_cast<int>(i), 1,
                QString::asprintf("S: %lld Kbps R: %lld Kbps", kbps(out), kbps(in)));
            values[i] = in / scale;
            seconds[i] = out / scale;
        }
    }
}

void CPerformanceBox::SampleCpu() {
    const CpuAverages averages =
        m_cpu->Sample(m_pCpuGridGraph->m_pValues, m_pCpuGridGraph->m_pSecondValues);
    if (const PerformanceItem* cpu = m_list->GetItemData(0); cpu && cpu->pGraph) {
        if (cpu->pGraph->isVisible())
            cpu->pGraph->update();
    }
    m_pCpuGraph->ShiftHistories();
    m_pCpuGraph->m_pValues[kNewestSlot] = static_cast<float>(averages.utilization);
    m_pCpuGraph->m_pSecondValues[kNewestSlot] = static_cast<float>(averages.kernel);
    SystemInfo& info = KestrinApp().m_sysInfo;
    info.m_dCpuPercent = averages.utilization * 100.0;
    m_list->SetItemText(0, 1, FormatCpuSummary(info.m_dCpuPercent));
}

void CPerformanceBox::AdvanceGraphs(const std::vector<double>& values,
                                    const std::vector<double>& seconds,
                                    const std::vector<double>& rates) {
    for (std::size_t i = 1; i < values.size(); ++i) {
        PerformanceItem* record = m_list->GetItemData(static_cast<int>(i));
        if (!record || !record->pGraph)
            continue;
        CWaveBox* graph = record->pGraph;
        graph->ShiftHistories();
        if (record->kind == PIK_DISK) {
            if (auto* rateGraph = qobject_cast<CWaveBox*>(record->pExtra)) {
                rateGraph->ShiftHistories();
                rateGraph->m_pValues[kNewestSlot] = static_cast<float>(rates[i]);
                rateGraph->m_pSecondValues[kNewestSlot] = static_cast<float>(seconds[i]);
                if (rateGraph->isVisible())
                    rateGraph->update();
            }
        } else if (record->kind == PIK_NETWORK) {
            graph->m_pSecondValues[kNewestSlot] = static_cast<float>(seconds[i]);
        }
        graph->m_pValues[kNewestSlot] = static_cast<float>(values[i]);
        if (graph->isVisible())
            graph->update();
    }
}

// ------------------------------------------------------------------- menus

std::unique_ptr<QMenu> CPerformanceBox::CreatePanelMenu(bool overCpuGraph) {
    const PerformanceItem* selected = m_list->GetItemData(m_list->GetSelectedItem());
    if (!selected)
        return nullptr;
    std::unique_ptr<QMenu> menu(
        BuildPopupMenu(MenuResource(kContextMenuId).items[kPerformancePopup], nullptr));
    const auto remove = [&menu](QAction* action) {
        if (action)
            menu->removeAction(action);
    };
    if (selected->kind != PIK_CPU) {
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < 3 && i < actions.size(); ++i)
            remove(actions[i]);
    } else if (!overCpuGraph) {
        remove(FindMenuAction(menu.get(), cmd::kShowKernelTimes));
    }
    if (selected->kind != PIK_NETWORK)
        remove(FindMenuAction(menu.get(), cmd::kViewNetworkDetails));

    const SettingsRecord& settings = KestrinApp().m_settings;
    const int s = m_list->GetSelectedItem();
    const auto mark = [&menu](unsigned id, bool on, QActionGroup* group) {
        if (QAction* action = FindMenuAction(menu.get(), id)) {
            action->setCheckable(true);
            action->setChecked(on);
            if (group)
                group->addAction(action);
        }
    };
    auto* graphGroup = new QActionGroup(menu.get());
    auto* viewGroup = new QActionGroup(menu.get());
    mark(cmd::kOverallUtilization, settings.cpuGraphMode == 0, graphGroup);
    mark(cmd::kLogicalProcessors, settings.cpuGraphMode == 1, graphGroup);
    mark(cmd::kShowKernelTimes, settings.showKernelTimes != 0, nullptr);
    mark(cmd::kViewCpu, s == 0, viewGroup);
    mark(cmd::kViewMemory, s == 1, viewGroup);
    return menu;
}

std::unique_ptr<QMenu> CPerformanceBox::CreateListMenu() {
    return std::unique_ptr<QMenu>(
        BuildPopupMenu(MenuResource(kContextMenuId).items[kPerformanceTypePopup], nullptr));
}

void CPerformanceBox::ShowMenu(QMenu* menu, const QPoint& globalPos) {
    if (!menu)
        return;
    if (QAction* chosen = menu->exec(globalPos))
        OnCommand(chosen->data().toUInt());
}

void CPerformanceBox::contextMenuEvent(QContextMenuEvent* event) {
    const PerformanceItem* cpu = m_list->GetItemData(0);
    const bool overGraph = cpu && cpu->pGraph && cpu->pGraph->isVisible() &&
                           cpu->pGraph->geometry().contains(event->pos());
    const auto menu = CreatePanelMenu(overGraph);
    ShowMenu(menu.get(), event->globalPos());
}

void CPerformanceBox::OnListContextMenu(const QPoint& pos) {
    const auto menu = CreateListMenu();
    ShowMenu(menu.get(), m_list->viewport()->mapToGlobal(pos));
}

void CPerformanceBox::OnCommand(unsigned id) {
    SettingsRecord& settings = KestrinApp().m_settings;
    switch (id) {
        case cmd::kOverallUtilization:
            SetCpuGraphMode(0);
            break;
        case cmd::kLogicalProcessors:
            SetCpuGraphMode(1);
            break;
        case cmd::kShowKernelTimes:
            settings.showKernelTimes = settings.showKernelTimes ? 0 : 1;
            for (CWaveBox* graph : {m_pCpuGraph, m_pCpuGridGraph}) {
                if (!graph)
                    continue;
                graph->m_bShowSecond = settings.showKernelTimes;
                graph->update();
            }
            break;
        case cmd::kViewCpu:
            m_list->SelectItem(0);
            break;
        case cmd::kViewMemory:
            m_list->SelectItem(1);
            break;
        case cmd::kHideGraphs:
            settings.showItemGraphs = settings.showItemGraphs ? 0 : 1;
            // The rows are as high as what they show, at once.
            m_list->m_nItemHeight = settings.showItemGraphs ? 60 : 40;
            m_list->MeasureItems();
            m_list->viewport()->update();
            break;
        default:
            break;  // the other entries of these menus do nothing
    }
}

void CPerformanceBox::SetCpuGraphMode(std::uint8_t mode) {
    SettingsRecord& settings = KestrinApp().m_settings;
    if (settings.cpuGraphMode == mode)
        return;
    settings.cpuGraphMode = mode;
    PerformanceItem* cpu = m_list->GetItemData(0);
    if (!cpu || !cpu->pGraph)
        return;
    CWaveBox* shown = mode == 1 ? m_pCpuGridGraph : m_pCpuGraph;
    CWaveBox* hidden = mode == 1 ? m_pCpuGraph : m_pCpuGridGraph;
    cpu->pGraph = shown;
    shown->show();
    hidden->hide();
    shown->update();
    Control(IDC_TIME_SPAN)->setVisible(mode == 0);
    Control(IDC_GRAPH_MIN)->setVisible(mode == 0);
    LayoutPage(-1);
}

// ------------------------------------------------------------ events, setup

bool CPerformanceBox::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(UM_FIRST_PAINT)) {
        StartSetupThread();
        return true;
    }
    return QWidget::event(event);
}

// The set-up work runs off this thread; the panel is ready once it has
// handed over. Until the disk and network pages exist there is nothing to
// prepare but the hand-over itself.
void CPerformanceBox::StartSetupThread() {
    if (m_bSetupStarted)
        return;
    m_bSetupStarted = true;
    m_setupThread = std::thread([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_setupThread.joinable())
                    m_setupThread.join();
                KestrinApp().m_bPerfReady.store(1, std::memory_order_release);
            },
            Qt::QueuedConnection);
    });
}

void CPerformanceBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() != 0)
        return QWidget::timerEvent(event);
    Sample();
    emit refreshed();
}

void CPerformanceBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPage(-1);
    update();
}

void CPerformanceBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(kBorderColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestrin
