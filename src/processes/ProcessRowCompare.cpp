#include "processes/ProcessRowCompare.h"

#include "processes/ProcessCellTexts.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/TextOrder.h"

namespace kestrin {
namespace {

template <typename T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int TextOrder(const QString& a, const QString& b) {
    return CompareListTexts(a, b);
}

const ProcessRecord kNoRecord;

// What a row is sorted by in the Name column: the name it shows. A process whose
// names are not read yet shows the kernel's name and sorts by it, not by an empty
// name at the top of its group.
QString NameKey(const CoolListModel::Row& row, const ProcessRecord& record) {
    QString name = DisplayName(record);
    if (name.isEmpty() && !row.cells.empty())
        name = row.cells[kColName];
    return name;
}

int KeyOrder(const CoolListModel::Row& a, const CoolListModel::Row& b, int column, bool grouped) {
    const RowData& x = *a.data;
    const RowData& y = *b.data;
    const ProcessRecord& p = x.record ? *x.record : kNoRecord;
    const ProcessRecord& q = y.record ? *y.record : kNoRecord;
    switch (column) {
        case kColName:
            if (!grouped)
                return TextOrder(NameKey(a, p), NameKey(b, q));
            if (const int group = Order(x.group, y.group))
                return group;
            return TextOrder(NameKey(a, p), NameKey(b, q));
        case kColType:
            return Order(x.group, y.group);
        case kColPid:
            return 0;  // the process id decides below
        case kColProcessName:
            return TextOrder(p.name, q.name);
        case kColCpu:
            return Order(p.leadsApp ? p.appCpuPercent : p.cpuPercent,
                         q.leadsApp ? q.appCpuPercent : q.cpuPercent);
        case kColMemory:
            return Order(p.leadsApp ? p.appPrivateWorkingSetKB : p.privateWorkingSetKB,
                         q.leadsApp ? q.appPrivateWorkingSetKB : q.privateWorkingSetKB);
        case kColDisk:
            return Order(p.leadsApp ? p.appDiskRate : p.diskRate,
                         q.leadsApp ? q.appDiskRate : q.diskRate);
        case kColNetwork:
            return Order(p.leadsApp ? p.appNetworkRate : p.networkRate,
                         q.leadsApp ? q.appNetworkRate : q.networkRate);
        default:
            return TextOrder(a.cells[column], b.cells[column]);
    }
}

}  // namespace

bool IsLoadColumn(int column) {
    return column == kColCpu || column == kColMemory || column == kColDisk || column == kColNetwork;
}

int CompareRows(const CoolListModel::Row& a, const CoolListModel::Row& b, int column,
                bool descending, bool grouped) {
    if (!a.data || !b.data)
        return Order(a.data != nullptr, b.data != nullptr);
    if (column < 0 || column >= static_cast<int>(a.cells.size()) ||
        column >= static_cast<int>(b.cells.size())) {
        column = kColPid;
    }
    if (const int key = KeyOrder(a, b, column, grouped))
        return key;
    const std::uint32_t pidA = a.data->record ? a.data->record->pid : 0;
    const std::uint32_t pidB = b.data->record ? b.data->record->pid : 0;
    if (const int pid = Order(pidA, pidB))
        return pid;
    const int state = Order(a.data->state, b.data->state);
    if (state != 0)
        return descending ? -state : state;
    // Below an application: its other processes by PID, then the windows.
    if (const int window = Order(a.data->hWnd != 0, b.data->hWnd != 0))
        return window;
    const std::uint32_t ownA = a.data->process ? a.data->process->pid : 0;
    const std::uint32_t ownB = b.data->process ? b.data->process->pid : 0;
    if (const int own = Order(ownA, ownB))
        return own;
    return TextOrder(a.data->windowTitle, b.data->windowTitle);
}

}  // namespace kestrin
