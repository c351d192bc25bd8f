#include <gtest/gtest.h>

#include <QGuiApplication>

// The certificate's PDF needs fonts, so a GUI application (offscreen under ctest).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
