#include <gtest/gtest.h>
#include <QApplication>

// The window tests need one QApplication for the whole run; CTest runs them offscreen.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // A test that closes the last window must not end the event loop of the next one.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
