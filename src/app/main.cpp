#include <cstdio>

#include "app/CKestrinApp.h"
#include "app/CommandLine.h"
#include "platform/OpenFileLimit.h"

int main(int argc, char** argv) {
    kestrin::platform::RaiseOpenFileLimit();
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
    kestrin::CKestrinApp app;
    return app.Run(argc, argv, options);
}
