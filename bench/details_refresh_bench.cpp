// One refresh of the Details list: on a fixture tree of 1,000 processes and
// on the real machine, for a window's worth of rows and for every row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>

#include "WidgetBenchMain.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

void WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// A /proc of `count` ordinary processes, shaped like the real files.
void MakeProcTree(const QString& root, int count) {
    WriteFile(root + "/proc/stat",
              "cpu  100 0 100 10000 0 0 0 0 0 0\ncpu0 100 0 100 10000 0 0 0 0 0 0\n");
    for (int i = 0; i < count; ++i) {
        const QByteArray pid = QByteArray::number(1000 + i);
        const QString dir = root + "/proc/" + pid;
        WriteFile(dir + "/stat", pid + " (worker " + pid +
                                     ") S 1 1000 1000 0 -1 4194304 97 0 0 0 " +
                                     QByteArray::number(i) +
                                     " 7 0 0 20 0 1 0 237928 3133440 361 18446744073709551615 1 1 "
                                     "0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
        WriteFile(dir + "/status",
                  "Name:\tworker\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" + pid + "\nPid:\t" +
                      pid +
                      "\nPPid:\t1\nUid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\n"
                      "VmPeak:\t    2928 kB\nVmSize:\t    2928 kB\nVmHWM:\t    1796 kB\n"
                      "VmRSS:\t    1796 kB\nRssAnon:\t     116 kB\nRssFile:\t    1680 kB\n"
                      "VmPTE:\t      48 kB\nVmSwap:\t       0 kB\nThreads:\t1\n");
        WriteFile(dir + "/io",
                  "rchar: 6976\nwchar: 0\nsyscr: 10\nsyscw: 0\nread_bytes: 0\nwrite_bytes: 0\n");
        // Read for the private working set: at the first tick of a row and every few after.
        WriteFile(dir + "/smaps_rollup",
                  "55d4c1a00000-7ffd3b5fe000 ---p 00000000 00:00 0                  [rollup]\n"
                  "Rss:                1796 kB\nPss:                 402 kB\n"
                  "Shared_Clean:       1520 kB\nShared_Dirty:          0 kB\n"
                  "Private_Clean:       160 kB\nPrivate_Dirty:       116 kB\n"
                  "Referenced:         1796 kB\nAnonymous:           116 kB\nSwap:  0 kB\n");
        WriteFile(dir + "/cmdline", QByteArray("/usr/bin/worker\0--serve\0", 24));
        WriteFile(dir + "/comm", "worker\n");
    }
}

class DetailsFixture {
public:
    DetailsFixture(platform::SysPaths paths, int height) : m_view(nullptr, std::move(paths)) {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_view.resize(1000, height);
        m_view.InitView();
        m_view.show();
        if (!QTest::qWaitFor([this] { return m_view.IsScanDone(); }, 30000))
            qFatal("the Details scan did not finish");
        // The fixture's processes do not exist; the watcher would see them go.
        m_view.StopWatching();
        QTest::qWait(50);
    }
    CDetailsView& View() { return m_view; }

private:
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    CDetailsView m_view;
};

void Refresh(benchmark::State& state, CDetailsView& view) {
    const int rows = std::min(view.Table()->Count(),
                              (view.height() - 48) / 22 + 1);  // rows inside the list
    for (auto _ : state) {
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(&view, &tick);
    }
    state.counters["rows"] = rows;
    state.counters["per_row"] = benchmark::Counter(
        rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DetailsRefreshFixture(benchmark::State& state) {
    QTemporaryDir root;
    MakeProcTree(root.path(), 1000);
    platform::SysPaths paths;
    paths.proc = (root.path() + "/proc").toStdString();
    DetailsFixture fixture(paths, static_cast<int>(state.range(0)));
    Refresh(state, fixture.View());
}
BENCHMARK(BM_DetailsRefreshFixture)->Arg(600)->Arg(22 * 1000 + 48)->Unit(benchmark::kMicrosecond);

void BM_DetailsRefreshRealProc(benchmark::State& state) {
    DetailsFixture fixture({}, static_cast<int>(state.range(0)));
    Refresh(state, fixture.View());
}
BENCHMARK(BM_DetailsRefreshRealProc)->Arg(600)->Arg(22 * 1000 + 48)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    return kestrin::RunWidgetBenchmarks(argc, argv);
}
