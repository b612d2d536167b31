// Kestrin as its main starts it, with a probe that tells a test what the Details
// table lists: every 250 ms, once the start-up scan is done, it prints
// "listed N of M" when N changed, N being how many of the M processes named in
// "pids.txt" (working directory, one PID a line) have a row, and stops at M.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "platform/OpenFileLimit.h"
#include "platform/SessionBus.h"
#include "platform/TerminationNotifier.h"
#include "procinfo/ProcessTable.h"
#include "ui/AppState.h"

namespace {

std::vector<std::uint32_t> WantedPids() {
    std::vector<std::uint32_t> pids;
    QFile file("pids.txt");
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            pids.push_back(line.toUInt());
    }
    return pids;
}

kestrin::CDetailsView* FindDetailsView() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = window->findChild<kestrin::CDetailsView*>())
            return view;
    }
    return nullptr;
}

void StartProbe() {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto wanted = std::make_shared<std::vector<std::uint32_t>>(WantedPids());
    auto reported = std::make_shared<int>(-1);
    QObject::connect(timer, &QTimer::timeout, [timer, wanted, reported] {
        const kestrin::CDetailsView* view = FindDetailsView();
        if (!view || !view->IsScanDone())
            return;
        const kestrin::ProcessTable& table = *view->Table();
        std::unordered_set<std::uint32_t> listed;
        for (int row = 0; row < table.Count(); ++row)
            listed.insert(table.Record(row)->pid);
        int found = 0;
        for (const std::uint32_t pid : *wanted)
            found += listed.contains(pid) ? 1 : 0;
        if (found != *reported) {
            std::printf("listed %d of %zu, rows %d, count %d\n", found, wanted->size(),
                        table.Count(), kestrin::KestrinApp().m_sysInfo.m_nProcessCount);
            std::fflush(stdout);
            *reported = found;
        }
        if (found == static_cast<int>(wanted->size()))
            timer->stop();
    });
    timer->start(250);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)

// Starts as the real program does, with its settings in the working folder.
int main(int argc, char** argv) {
    kestrin::platform::PreventSessionBusAutolaunch();
    kestrin::platform::InstallTerminationHandlers();
    kestrin::platform::RaiseOpenFileLimit();
    kestrin::CommandLine options;
    options.configFile = QStringLiteral("Kestrin.cfg");
    kestrin::CKestrinApp app;
    return app.Run(argc, argv, options);
}
