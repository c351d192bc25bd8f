#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/platform/qt_platform.h"
#include "support/private_config_home.h"

// One QApplication for the run, offscreen under CTest. The settings live in a directory of this
// run alone (other tests of the build may run beside it), and the tool lists only the ports
// named there: no system port is touched.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tqm::testing::PrivateConfigHome config;
    if (!config.ok())
        return 2;
    qputenv(tqm::kOnlyListedPortsVariable, "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
