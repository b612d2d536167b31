#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>

namespace kestrin {

// The main of a benchmark of widgets: an off-screen application unless the
// environment names a platform, the benchmarks, then `beforeExit` while the
// application still exists (widgets kept between benchmarks must go first).
inline int RunWidgetBenchmarks(int argc, char** argv,
                               const std::function<void()>& beforeExit = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (beforeExit)
        beforeExit();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kestrin
