#include "app/CKestrinApp.h"
#include "platform/TerminationNotifier.h"

int main(int argc, char** argv) {
    // First of all: a stop request during start-up must not kill the program
    // before it could save its settings.
    kestrin::platform::InstallTerminationHandlers();
    kestrin::CKestrinApp app;
    return app.Run(argc, argv);
}
