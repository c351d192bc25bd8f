#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QByteArray>

// Qt SQL finds its drivers through the application object.
int main(int argc, char** argv) {
    // Local days at UTC+08:00 whatever the machine's zone, so that a day's filter is tested
    // where local and UTC days differ.
    qputenv("TZ", "UTC-8");
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
