// The disk and network pages: finding the devices off the user-interface
// thread, building and dropping their pages as devices come and go, and
// their part of every tick.
#include <QMetaObject>
#include <algorithm>

#include "performance/CInfoBox.h"
#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CWaveBox.h"
#include "performance/DeviceTexts.h"
#include "performance/GraphHistory.h"
#include "performance/ScaleLadder.h"
#include "platform/DiskStats.h"
#include "ui/AppState.h"

namespace kestrin {

namespace {

// Disk pages draw both of their graphs in the green pair below; network pages draw their one graph
// in the brown pair.
const QColor kDiskLine(77, 166, 12);
const QColor kDiskGrid(219, 237, 206);
const QColor kNetworkLine(167, 79, 1);
const QColor kNetworkGrid(238, 222, 207);

// These are the values given to an info cell's separator field: the read and receive cells take
// kSolid, the write and send cells take kDashed.
constexpr std::uint8_t kSolid = 1;
constexpr std::uint8_t kDashed = 2;

// Builds a hidden graph with a one-by-one grid on white. It stays hidden until OnSelectionChanged
// shows the selected page's widgets. `second` sets m_bShowSecond to 1 or 0. A disk page makes two:
// an active-time graph without a second series, and a rate graph (pExtra) with one. A network page
// makes one graph with a second series.
CWaveBox* MakeGraph(QWidget* parent, const QColor& line, const QColor& grid, bool second) {
    auto* graph = new CWaveBox(parent);
    graph->SetGrid(1, 1);
    graph->hide();
    graph->m_crLine = line;
    graph->m_crBack = Qt::white;
    graph->m_crGrid = grid;
    graph->m_bShowSecond = second ? 1 : 0;
    return graph;
}

// Matches a row's record by kind and device name, and returns false for a row without a record.
// place uses it to find a page that is already listed.
bool IsDevice(const PerformanceItem* record, PerformanceItemKind kind, const std::string& name) {
    return record && record->kind == kind && record->strDevice == name;
}

}  // namespace

// m_paths is copied before `paths` is moved into the network monitor, so this order of the three
// steps must stay.
void CPerformanceBox::SetSysPaths(platform::SysPaths paths) {
    m_paths = paths;
    m_diskMonitor = DiskMonitor(paths);
    m_netMonitor = NetworkMonitor(std::move(paths));
}

// Static and reads no member, so it can run on the set-up thread without touching the panel.
CPerformanceBox::DeviceSet CPerformanceBox::DiscoverDevices(const platform::SysPaths& paths) {
    DeviceSet set;
    // The signatures are taken first: a device that comes while the rest is
    // read changes them again, and the next tick looks once more.
    platform::DiskStatsReader stats(paths);
    stats.Refresh();
    set.diskSignature = stats.DeviceSignature();
    set.interfaceNames = platform::ListInterfaceNames(paths);
    set.disks = platform::ReadPhysicalDisks(paths);
    set.adapters = platform::ListNetworkAdapters(paths);
    return set;
}

// m_bDiscovering stops a second look while one is running. Only the queued handler below clears
// it, on this object's thread. The worker captures its own copy of m_paths, and hands its
// DeviceSet back through a queued call, so ApplyDevices always runs on the panel's thread.
void CPerformanceBox::StartDiscovery() {
    if (m_bDiscovering)
        return;
    m_bDiscovering = true;
    // Assigning to a std::thread that is still joinable calls std::terminate, so the finished
    // worker has to be joined first.
    if (m_setupThread.joinable())
        m_setupThread.join();  // the previous look has handed over already
    m_setupThread = std::thread([this, paths = m_paths] {
        DeviceSet devices = DiscoverDevices(paths);
        QMetaObject::invokeMethod(
            this,
            [this, devices = std::move(devices)]() mutable {
                // The worker's last step is the invokeMethod call, so this join waits at most for
                // that call to return. It leaves the thread non-joinable for the next
                // StartDiscovery and for the destructor. m_bPerfReady is stored with release
                // ordering after the pages are applied.
                if (m_setupThread.joinable())
                    m_setupThread.join();
                m_bDiscovering = false;
                ApplyDevices(std::move(devices));
                KestrinApp().m_bPerfReady.store(1, std::memory_order_release);
            },
            Qt::QueuedConnection);
    });
}

// Both values compared here are the ones ApplyDevices stored from the last discovery. A device
// appearing or vanishing since then shows up as a difference.
bool CPerformanceBox::DevicesChanged() const {
    return m_diskMonitor.DeviceSignature() != m_diskSignature ||
           m_netMonitor.InterfaceNames() != m_interfaceNames;
}

// ------------------------------------------------------------------- pages

void CPerformanceBox::ApplyDevices(DeviceSet devices) {
    if (!m_cpu)
        return;  // no pages built yet
    // The signatures stored are the ones read at the start of discovery, not the monitors' current
    // ones. A device that came during the look therefore still reads as a change on a later tick.
    m_diskSignature = devices.diskSignature;
    m_interfaceNames = std::move(devices.interfaceNames);
    // A disk or adapter page stays while its device is still there.
    const auto wanted = [&devices](const PerformanceItem* record) {
        if (!record)
            return false;
        if (record->kind == PIK_DISK) {
            return std::any_of(devices.disks.begin(), devices.disks.end(),
                               [record](const platform::PhysicalDisk& disk) {
                                   return disk.name == record->strDevice;
                               });
        }
        if (record->kind == PIK_NETWORK) {
            return std::any_of(devices.adapters.begin(), devices.adapters.end(),
                               [record](const platform::NetworkAdapter& adapter) {
                                   return adapter.interfaceName == record->strDevice;
                               });
        }
        return true;
    };
    // Walking backwards lets a removal leave the rows still to be checked in place. Rows 0 and 1,
    // the CPU and memory pages, are never checked.
    for (int i = m_list->GetItemCount() - 1; i >= 2; --i) {
        if (!wanted(m_list->GetItemData(i)))
            RemoveItem(i);
    }
    // The pages that stay keep their histories; new ones go to their place:
    // disks in disk order after memory, then the adapters.
    const auto place = [this](int position, PerformanceItemKind kind, const std::string& name,
                              const auto& create) {
        // Only rows from `position` on are searched, because earlier rows were placed earlier in
        // this pass. A page found further down has its row moved up, keeping its record and texts.
        // A page found exactly at `position` stays put. A missing page gets a new record, owned by
        // m_items, and a row with an empty title, which the fact setters read as fresh. Example:
        // rows CPU, Memory, Disk 1, Disk 0, with disks sorted as Disk 0 then Disk 1. Position 2
        // finds Disk 0 at 3 and moves it to 2; position 3 then finds Disk 1 already there.
        int found = -1;
        for (int i = position; i < m_list->GetItemCount(); ++i) {
            if (IsDevice(m_list->GetItemData(i), kind, name)) {
                found = i;
                break;
            }
        }
        if (found > position) {
            QListWidgetItem* row = m_list->takeItem(found);
            m_list->insertItem(position, row);
        } else if (found < 0) {
            std::unique_ptr<PerformanceItem> record = create();
            PerformanceItem* raw = record.get();
            m_items.push_back(std::move(record));
            m_list->InsertItem(position, QString());
            m_list->SetItemData(position, raw);
        }
        return m_list->GetItemData(position);
    };
    // This must come before the loops: it sorts the set into session order, and it gives every
    // disk a number and every adapter a title for the fact setters.
    NumberDevices(devices);
    int position = 2;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < devices.disks.size(); ++k, ++position) {
        const platform::PhysicalDisk& disk = devices.disks[k];
        PerformanceItem* record =
            place(position, PIK_DISK, disk.name, [this, &disk] { return CreateDiskPage(disk); });
        // nIndex is the device's place in this set, the same order as the names handed to the
        // monitor after each loop.
        record->nIndex = static_cast<std::int32_t>(k);
        SetDiskFacts(position, *record, disk);
        names.push_back(disk.name);
    }
    m_diskMonitor.SetDisks(names);
    names.clear();
    for (std::size_t k = 0; k < devices.adapters.size(); ++k, ++position) {
        const platform::NetworkAdapter& adapter = devices.adapters[k];
        PerformanceItem* record = place(position, PIK_NETWORK, adapter.interfaceName,
                                        [this, &adapter] { return CreateNetworkPage(adapter); });
        record->nIndex = static_cast<std::int32_t>(k);
        SetAdapterFacts(position, *record, adapter);
        names.push_back(adapter.interfaceName);
    }
    m_netMonitor.SetAdapters(names);
    // New rows need the current row height. OnSelectionChanged then hides every page but the
    // selected one and refreshes the captions, because rows may have moved or the selected page
    // may have changed.
    m_list->MeasureItems();
    OnSelectionChanged();
}

// Numbers and titles hold for the session: a disk or adapter seen before keeps
// its own, a new one takes the next, and the pages are listed in that order.
void CPerformanceBox::NumberDevices(DeviceSet& devices) {
    // emplace inserts only when the name is new, and only then does the counter advance. Example:
    // sda and sdb get 0 and 1. If sdb leaves and sdc appears, sdc gets 2. If sdb comes back later,
    // it keeps 1.
    for (const platform::PhysicalDisk& disk : devices.disks) {
        if (m_diskNumbers.emplace(disk.name, m_nextDiskNumber).second)
            ++m_nextDiskNumber;
    }
    // Every disk was numbered just above, so operator[] here only reads existing entries.
    std::stable_sort(devices.disks.begin(), devices.disks.end(),
                     [this](const platform::PhysicalDisk& a, const platform::PhysicalDisk& b) {
                         return m_diskNumbers[a.name] < m_diskNumbers[b.name];
                     });
    // An adapter seen before keeps its place and title. Ordinals per kind are never handed back,
    // so the second wired adapter is "Ethernet 2" even after the first one is gone.
    for (const platform::NetworkAdapter& adapter : devices.adapters) {
        if (m_adapterTitles.count(adapter.interfaceName))
            continue;
        const QString kind =
            adapter.wireless ? QStringLiteral("Wi-Fi") : QStringLiteral("Ethernet");
        const int ordinal = ++m_adaptersOfKind[kind];
        m_adapterTitles[adapter.interfaceName] = {
            static_cast<int>(m_adapterTitles.size()),
            ordinal == 1 ? kind : kind + QStringLiteral(" %1").arg(ordinal)};
    }
    std::stable_sort(devices.adapters.begin(), devices.adapters.end(),
                     [this](const platform::NetworkAdapter& a, const platform::NetworkAdapter& b) {
                         return m_adapterTitles[a.interfaceName].first <
                                m_adapterTitles[b.interfaceName].first;
                     });
}

// Whether the row was selected is read before takeItem, which changes the selection. The widgets
// are hidden at once and deleted from the event loop. The record is erased only after its row is
// gone, so no row is left pointing at it.
void CPerformanceBox::RemoveItem(int index) {
    PerformanceItem* record = m_list->GetItemData(index);
    const bool selected = m_list->GetSelectedItem() == index;
    delete m_list->takeItem(index);
    if (record) {
        for (QWidget* widget : {static_cast<QWidget*>(record->pGraph),
                                static_cast<QWidget*>(record->pInfo), record->pExtra}) {
            if (widget) {
                widget->hide();
                widget->deleteLater();
            }
        }
        std::erase_if(m_items, [record](const auto& item) { return item.get() == record; });
    }
    // Another page is shown in its place, without taking the focus from
    // wherever the user is.
    if (selected)
        m_list->setCurrentRow(std::min(index, m_list->GetItemCount() - 1),
                              QItemSelectionModel::ClearAndSelect);
}

// Both rate histories start as kHistorySlots zeros, on the first disk rung.
std::unique_ptr<PerformanceItem> CPerformanceBox::CreateDiskPage(
    const platform::PhysicalDisk& disk) {
    auto record = std::make_unique<PerformanceItem>();
    record->kind = PIK_DISK;
    record->strDevice = disk.name;
    record->pGraph = MakeGraph(m_page, kDiskLine, kDiskGrid, false);
    record->pExtra = MakeGraph(m_page, kDiskLine, kDiskGrid, true);
    const ScaleRung first = FirstDiskRung();
    record->strScaleLabel = first.label;
    record->fScale = first.scale;
    record->rates.assign(kHistorySlots, 0.0f);
    record->secondRates.assign(kHistorySlots, 0.0f);

    // Cells 0 to 3 hold the live figures that UpdateDiskInfo fills. The multi-line cell holds the
    // disk's facts, whose values SetDiskFacts sets.
    auto* info = new CInfoBox(m_page);
    info->hide();
    info->m_kind = PIK_DISK;
    auto& cells = info->m_entries;
    cells[0].strLabel = QStringLiteral("Active time");
    cells[1].strLabel = QStringLiteral("Average response time");
    cells[2].strLabel = QStringLiteral("Read speed");
    cells[3].strLabel = QStringLiteral("Write speed");
    cells[2].separator = kSolid;
    cells[3].separator = kDashed;
    cells[3].rcCell.translate(30, 0);
    cells[CInfoBox::kMultiLineCell].rcCell.translate(22, 0);
    cells[CInfoBox::kMultiLineCell].strLabel = DiskFactLabels();
    record->pInfo = info;
    return record;
}

void CPerformanceBox::SetDiskFacts(int index, PerformanceItem& record,
                                   const platform::PhysicalDisk& disk) {
    // An empty title marks a row just inserted by place. Only that row starts its summary at
    // 0.00%; an existing row keeps its last sampled summary until the next tick.
    const bool fresh = m_list->GetItemText(index, 0).isEmpty();
    m_list->SetItemText(index, 0, QStringLiteral("Disk %1").arg(m_diskNumbers[disk.name]));
    if (fresh)
        m_list->SetItemText(index, 1, QStringLiteral("0.00%"));
    m_list->SetItemText(index, 2, QString::fromStdString(disk.model));
    m_list->SetItemText(index, 3, QStringLiteral("Active time"));
    // The active-time graph runs from 0 to 100 %: its top says so.
    m_list->SetItemText(index, 4, QStringLiteral("100%"));
    // strInstance carries the mount points that the list's title line shows.
    record.strInstance = MountPointList(disk);
    record.pInfo->m_entries[CInfoBox::kMultiLineCell].strValue = DiskFactValues(disk);
    record.pInfo->update();
}

std::unique_ptr<PerformanceItem> CPerformanceBox::CreateNetworkPage(
    const platform::NetworkAdapter& adapter) {
    auto record = std::make_unique<PerformanceItem>();
    record->kind = PIK_NETWORK;
    record->strDevice = adapter.interfaceName;
    record->bWireless = adapter.wireless;
    // A network page has no pExtra. Its one graph carries received and sent rates, and
    // ScaleNetworkRate rescales it.
    record->pGraph = MakeGraph(m_page, kNetworkLine, kNetworkGrid, true);
    const ScaleRung first = FirstNetworkRung();
    record->strScaleLabel = first.label;
    record->fScale = first.scale;
    record->rates.assign(kHistorySlots, 0.0f);
    record->secondRates.assign(kHistorySlots, 0.0f);

    auto* info = new CInfoBox(m_page);
    info->hide();
    info->m_kind = PIK_NETWORK;
    auto& cells = info->m_entries;
    cells[0].strLabel = QStringLiteral("Send");
    cells[0].separator = kDashed;
    cells[2].strLabel = QStringLiteral("Receive");
    cells[2].separator = kSolid;
    cells[CInfoBox::kMultiLineCell].rcCell.translate(-100, 0);
    record->pInfo = info;
    return record;
}

void CPerformanceBox::SetAdapterFacts(int index, PerformanceItem& record,
                                      const platform::NetworkAdapter& adapter) {
    // The summary and the graph-maximum caption are set on new rows only. After that, ticks own
    // them: ScaleNetworkRate keeps column 4 at the current rung, and a reset here would leave the
    // caption out of step with fScale.
    const bool fresh = m_list->GetItemText(index, 0).isEmpty();
    record.bWireless = adapter.wireless;
    record.strInstance = QString::fromStdString(adapter.interfaceName);
    m_list->SetItemText(index, 0, m_adapterTitles[adapter.interfaceName].second);
    if (fresh) {
        m_list->SetItemText(index, 1, FormatNetworkSummary(0, 0));
        m_list->SetItemText(index, 4, FirstNetworkRung().label);
    }
    m_list->SetItemText(index, 2, QString::fromStdString(adapter.description));
    m_list->SetItemText(index, 3, QStringLiteral("Throughput"));
    // The fact labels are rewritten on every apply, because an adapter's wireless flag can change.
    // The values start blank only once, so the addresses filled in by UpdateNetworkInfo are not
    // wiped.
    auto& facts = record.pInfo->m_entries[CInfoBox::kMultiLineCell];
    facts.strLabel = NetworkFactLabels(adapter.wireless);
    if (facts.strValue.isEmpty()) {
        facts.strValue = NetworkFactValues(record.strInstance, adapter.wireless, {}, {}, {}, {});
    }
}

// -------------------------------------------------------------------- tick

void CPerformanceBox::SampleDisk(int index, PerformanceItem& record, const DiskFigures& figures,
                                 double& value, double& read, double& write) {
    // Only the shown page's info box is refreshed each tick; hidden pages update just their list
    // summary. When the counters can't be read, the output values are left as the caller passed
    // them.
    const bool shown = record.pInfo && record.pInfo->isVisible();
    if (!figures.readable) {
        // The page stays, without figures, until the counters come back.
        m_list->SetItemText(index, 1, QString());
        if (shown) {
            for (int cell = 0; cell < 4; ++cell)
                record.pInfo->m_entries[cell].strValue.clear();
        }
        return;
    }
    if (shown)
        UpdateDiskInfo(record, figures);
    // Example: busyPercent 37.5 gives the summary "37.50%" and a graph value of 0.375.
    m_list->SetItemText(index, 1, QString::asprintf("%0.2f%%", figures.busyPercent));
    value = figures.busyPercent / 100.0;
    read = figures.readBytesPerSecond;
    write = figures.writeBytesPerSecond;
}

void CPerformanceBox::UpdateDiskInfo(PerformanceItem& record, const DiskFigures& figures) {
    auto& cells = record.pInfo->m_entries;
    cells[0].strValue = QString::asprintf("%.0f%%", figures.busyPercent);
    cells[1].strValue = FormatResponseTime(figures.responseMs);
    cells[2].strValue = FormatDiskTransferRate(figures.readBytesPerSecond);
    cells[3].strValue = FormatDiskTransferRate(figures.writeBytesPerSecond);
}

void CPerformanceBox::SampleAdapter(int index, PerformanceItem& record,
                                    const NetworkFigures& figures, double& received, double& sent) {
    // Like SampleDisk: unreadable counters blank the summary and, on the shown page, the send and
    // receive cells, and they leave `received` and `sent` untouched.
    const bool shown = record.pInfo && record.pInfo->isVisible();
    if (!figures.readable) {
        m_list->SetItemText(index, 1, QString());
        if (shown) {
            record.pInfo->m_entries[0].strValue.clear();
            record.pInfo->m_entries[2].strValue.clear();
        }
        return;
    }
    m_list->SetItemText(
        index, 1, FormatNetworkSummary(figures.sentBytesPerSecond, figures.receivedBytesPerSecond));
    if (shown)
        UpdateNetworkInfo(record, figures);
    received = figures.receivedBytesPerSecond;
    sent = figures.sentBytesPerSecond;
}

void CPerformanceBox::UpdateNetworkInfo(PerformanceItem& record, const NetworkFigures& figures) {
    auto& cells = record.pInfo->m_entries;
    cells[0].strValue = FormatBitRate(figures.sentBytesPerSecond);
    cells[2].strValue = FormatBitRate(figures.receivedBytesPerSecond);
    // Addresses are read again on every tick while the page is shown, and the wireless link only
    // for wireless adapters.
    const platform::AdapterAddresses addresses = platform::ReadAdapterAddresses(record.strDevice);
    platform::WirelessLink link;
    if (record.bWireless)
        link = platform::ReadWirelessLink(record.strDevice, m_paths);
    cells[CInfoBox::kMultiLineCell].strValue = NetworkFactValues(
        record.strInstance, record.bWireless, QString::fromStdString(addresses.ipv4),
        QString::fromStdString(addresses.ipv6), QString::fromStdString(link.ssid), link.signalDbm);
}

// Every tick the scale is the smallest rung holding every rate still on the
// graph, so no point is drawn clipped; the stored rates are drawn again from
// scratch against it.
void CPerformanceBox::ScaleDiskRate(PerformanceItem& record) {
    // qobject_cast yields null when pExtra is not a CWaveBox. The rung is still chosen and the
    // label kept in step; only the redraw is skipped.
    auto* graph = qobject_cast<CWaveBox*>(record.pExtra);
    // Read and write share one rung, so their two lines can be compared on the same scale.
    const ScaleRung rung =
        ChooseDiskRung(LargestValue(record.rates), LargestValue(record.secondRates));
    if (graph) {
        ScaleHistory(record.rates, rung.scale, graph->m_pValues);
        ScaleHistory(record.secondRates, rung.scale, graph->m_pSecondValues);
    }
    if (rung.scale == record.fScale)
        return;
    record.strScaleLabel = rung.label;
    record.fScale = rung.scale;
    // IDC_MAX2 is changed only when this page is selected. Otherwise OnSelectionChanged takes it
    // from strScaleLabel when the page is shown.
    if (m_list->GetItemData(m_list->GetSelectedItem()) == &record)
        Control(IDC_MAX2)->setText(rung.label);
}

// Unlike a disk page, the rate here is the main graph. Its caption lives in list column 4, which
// OnSelectionChanged copies into IDC_GRAPH_MAX.
void CPerformanceBox::ScaleNetworkRate(PerformanceItem& record) {
    const ScaleRung rung =
        ChooseNetworkRung(LargestValue(record.rates), LargestValue(record.secondRates));
    if (record.pGraph) {
        ScaleHistory(record.rates, rung.scale, record.pGraph->m_pValues);
        ScaleHistory(record.secondRates, rung.scale, record.pGraph->m_pSecondValues);
    }
    if (rung.scale == record.fScale)
        return;
    record.strScaleLabel = rung.label;
    record.fScale = rung.scale;
    // Every row holding this record is searched for. The shown caption changes only when that row
    // is the selected one.
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        if (m_list->GetItemData(i) != &record)
            continue;
        m_list->SetItemText(i, 4, rung.label);
        if (m_list->GetSelectedItem() == i)
            Control(IDC_GRAPH_MAX)->setText(rung.label);
    }
}

}  // namespace kestrin
