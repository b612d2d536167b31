#include "app/CKestrinApp.h"

int main(int argc, char** argv) {
    kestrin::CKestrinApp app;
    return app.Run(argc, argv);
}
