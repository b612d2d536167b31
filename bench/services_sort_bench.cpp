// A burst of 2,000 service changes on a Services list of 2,000 rows sorted by
// Description, drawn by its tree view: the changes arriving one by one (each
// in its own event-loop pass) and together (one pass), every change giving the
// service a description that moves its row.
#include "WidgetBenchMain.h"

#include <QTreeView>
#include <memory>
#include <random>
#include <vector>

#include "services/ServiceListModel.h"

namespace kestrin {
namespace {

constexpr int kRows = 2000;

std::vector<platform::ServiceInfo> Services(std::mt19937& random) {
    std::vector<platform::ServiceInfo> services;
    for (int i = 0; i < kRows; ++i) {
        platform::ServiceInfo info;
        info.name = "unit-" + std::to_string(i);
        info.description = "Service " + std::to_string(random() % 100000);
        info.pid = 1000 + static_cast<std::uint32_t>(i);
        info.state = platform::kServiceRunning;
        info.binaryPath = "/usr/bin/unit -k group" + std::to_string(i % 20);
        services.push_back(std::move(info));
    }
    return services;
}

// arg: 1 when the changes come in one batch, 0 when one by one.
void BM_SortedBurst(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    std::mt19937 random(7);
    std::vector<platform::ServiceInfo> services = Services(random);
    ServiceListModel model;
    QTreeView view;
    view.setModel(&model);
    view.resize(900, 600);
    view.show();
    model.SetServices(services);
    model.sort(ServiceListModel::kDescription, Qt::AscendingOrder);
    view.selectionModel()->select(model.index(kRows / 2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (auto _ : state) {
        state.PauseTiming();
        for (platform::ServiceInfo& info : services)
            info.description = "Service " + std::to_string(random() % 100000);
        state.ResumeTiming();
        if (batched) {
            model.ApplyChanges(services);
        } else {
            for (const platform::ServiceInfo& info : services)
                model.UpdateService(info);
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortedBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    return kestrin::RunWidgetBenchmarks(argc, argv);
}
