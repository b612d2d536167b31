#include "processes/ProcessPasses.h"

#include <algorithm>

#include "platform/PackageOwners.h"
#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"
#include "processes/ProcessCellTexts.h"
#include "processes/ProcessRowCompare.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {

namespace {

// A copy with its own storage, so no text is shared between threads.
QString Detached(const QString& text) {
    return QString(text.constData(), text.size());
}

}  // namespace

PassProcess MakePassProcess(const ProcessRecord& record, const platform::SysPaths& paths) {
    PassProcess process;
    process.record = const_cast<ProcessRecord*>(&record);
    process.serial = record.serial;
    process.pid = record.pid;
    process.processType = record.processType;
    process.iconIndex = record.iconIndex;
    process.name = Detached(record.name);
    process.displayName = Detached(DisplayName(record));
    if (process.displayName.isEmpty())
        process.displayName = QString::fromStdString(platform::ProcessCaption(record.pid, paths));
    process.imagePath = Detached(record.imagePath);
    process.appProgram = Detached(record.appProgram);
    return process;
}

CoolListModel::Row QuickRow(const PassProcess& process, int columns) {
    CoolListModel::Row row;
    row.data = std::make_unique<RowData>();
    row.data->group = process.processType;
    row.data->state = process.processType == PT_APP ? RS_COLLAPSED : RS_LEAF;
    row.data->iconIndex = process.iconIndex;
    row.data->record = process.record;
    row.cells.resize(std::max(columns, static_cast<int>(kProcessColumns)));
    row.cells[kColName] = process.displayName;
    row.cells[kColType] = TypeTextForNewRow(process.processType);
    row.cells[kColProcessName] = process.name;
    row.cells[kColPid] = QString::number(process.pid);
    row.cells.resize(columns);
    return row;
}

std::vector<CoolListModel::Row> BuildQuickRows(std::vector<PassProcess> processes, int columns,
                                               const std::atomic<bool>& stop) {
    std::stable_sort(processes.begin(), processes.end(),
                     [](const PassProcess& a, const PassProcess& b) {
                         if (a.processType != b.processType) {
                             return a.processType < b.processType;
                         }
                         const int name = QString::localeAwareCompare(a.displayName, b.displayName);
                         return name != 0 ? name < 0 : a.pid < b.pid;
                     });
    std::vector<CoolListModel::Row> rows;
    rows.reserve(processes.size());
    for (const PassProcess& process : processes) {
        if (stop.load(std::memory_order_relaxed))
            break;
        rows.push_back(QuickRow(process, columns));
    }
    return rows;
}

QString PublisherOf(const platform::PackageOwners* owners, const QString& imagePath,
                    const QString& appProgram) {
    if (!owners)
        return {};
    for (const QString* path : {&imagePath, &appProgram}) {
        if (path->isEmpty())
            continue;
        if (const std::string& publisher = owners->Publisher(path->toStdString());
            !publisher.empty()) {
            return QString::fromStdString(publisher);
        }
    }
    return {};
}

std::vector<RefreshedProcess> ReadSlowAttributes(const std::vector<PassProcess>& processes,
                                                 const platform::PackageOwners* owners,
                                                 const platform::SysPaths& paths,
                                                 const std::atomic<bool>& stop) {
    std::vector<RefreshedProcess> results;
    results.reserve(processes.size());
    for (const PassProcess& process : processes) {
        if (stop.load(std::memory_order_relaxed))
            break;
        RefreshedProcess result;
        result.record = process.record;
        result.serial = process.serial;
        result.publisher = PublisherOf(owners, process.imagePath, process.appProgram);
        const auto sample =
            platform::ReadProcessSample(process.pid, platform::kSamplePrivateEstimate, paths);
        if (sample.privateWorkingSetBytes) {
            result.privateWorkingSetKB = static_cast<double>(*sample.privateWorkingSetBytes >> 10);
        }
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace kestrin
