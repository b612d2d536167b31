#include "app/CKestrinApp.h"
#include "platform/OpenFileLimit.h"
#include "platform/SessionBus.h"

int main(int argc, char** argv) {
    // Before Qt or any thread looks at the environment.
    kestrin::platform::PreventSessionBusAutolaunch();
    kestrin::platform::RaiseOpenFileLimit();
    kestrin::CKestrinApp app;
    return app.Run(argc, argv);
}
