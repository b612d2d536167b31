#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/CKestrinApp.h"
#include "app/CommandLine.h"
#include "platform/HeapTuning.h"
#include "platform/OpenFileLimit.h"
#include "platform/ProcessControl.h"
#include "platform/SessionBus.h"
#include "platform/TerminationNotifier.h"
#include "platform/WindowSystemSetup.h"

int main(int argc, char** argv) {
    // Before Qt or any thread looks at the environment.
    kestrin::platform::PreventSessionBusAutolaunch();
    // Started through the privilege prompt to act on one process for the user: no
    // window, no settings; the request names the process by PID and start time.
    if (argc >= 2 && std::strcmp(argv[1], kestrin::platform::kAdministratorHelperOption) == 0)
        return kestrin::platform::RunAdministratorRequest(
            std::vector<std::string>(argv + 2, argv + argc));
    // A stop request during start-up must not kill the program before it could
    // save its settings, and the descriptor budget is raised before anything
    // opens one.
    kestrin::platform::InstallTerminationHandlers();
    kestrin::platform::RaiseOpenFileLimit();
    kestrin::platform::KeepTheHeapSmall();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Answered before any window system is reached, so they work anywhere.
    const kestrin::CommandLine options = kestrin::ParseCommandLine(arguments);
    switch (options.action) {
        case kestrin::CommandLine::Action::Help:
            std::fputs(kestrin::HelpText().toLocal8Bit().constData(), stdout);
            return 0;
        case kestrin::CommandLine::Action::Version:
            std::fputs(kestrin::VersionText().toLocal8Bit().constData(), stdout);
            return 0;
        case kestrin::CommandLine::Action::Fail:
            std::fprintf(stderr, "kestrin: %s\n%s", options.error.toLocal8Bit().constData(),
                         kestrin::UsageHint().toLocal8Bit().constData());
            return 2;
        case kestrin::CommandLine::Action::Run:
            break;
    }
    kestrin::platform::PrepareWindowSystem();
    kestrin::CKestrinApp app;
    return app.Run(argc, argv, options);
}
