#include <gtest/gtest.h>

#include <QApplication>

#include "platform/SessionBus.h"

// Widget tests need one application object for the whole run, and no display.
int main(int argc, char** argv) {
    kestrin::platform::PreventSessionBusAutolaunch();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
