#include "app/CKestrinApp.h"
#include "platform/OpenFileLimit.h"
#include "platform/SessionBus.h"
#include "platform/TerminationNotifier.h"

int main(int argc, char** argv) {
    // Before Qt or any thread looks at the environment.
    kestrin::platform::PreventSessionBusAutolaunch();
    // A stop request during start-up must not kill the program before it could
    // save its settings, and the descriptor budget is raised before anything
    // opens one.
    kestrin::platform::InstallTerminationHandlers();
    kestrin::platform::RaiseOpenFileLimit();
    kestrin::CKestrinApp app;
    return app.Run(argc, argv);
}
