#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

// The window tests need one QApplication for the whole run; CTest runs them offscreen.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Settings written by the tests (the tool's listed ports among them) go to a directory of
    // this run only, also when the tests are started by hand rather than through CTest.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    // A test that closes the last window must not end the event loop of the next one.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
