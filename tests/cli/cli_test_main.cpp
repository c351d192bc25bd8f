#include <gtest/gtest.h>

#include <QCoreApplication>

// The command line's parser names the program through the application object.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
