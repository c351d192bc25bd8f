#include <QApplication>

#include "app/artwork.h"
#include "app/module1.h"
#include "app/qt_platform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The program runs as long as one of its windows is open: the splash alone at first.
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(tqm::AppIcon());

    tqm::QtPlatform platform;
    tqm::Module1 module(platform.platform(), platform.splashTimer(), platform.opener());
    module.Main();
    return QApplication::exec();
}
