#include "app/CKestrinApp.h"
#include "platform/OpenFileLimit.h"

int main(int argc, char** argv) {
    kestrin::platform::RaiseOpenFileLimit();
    kestrin::CKestrinApp app;
    return app.Run(argc, argv);
}
