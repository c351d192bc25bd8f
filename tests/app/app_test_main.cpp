#include <gtest/gtest.h>
#include <QApplication>

#include "support/private_config_home.h"

// The window tests need one QApplication for the whole run; CTest runs them offscreen.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tqm::testing::PrivateConfigHome config;
    if (!config.ok())
        return 1;
    QApplication app(argc, argv);
    // A test that closes the last window must not end the event loop of the next one.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
