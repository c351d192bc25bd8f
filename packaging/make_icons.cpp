// Writes the tool's icon as PNG files for the hicolor theme: <dir>/<n>x<n>/apps/tqm8lk.png for
// each size given. Run at build time; not installed.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "app/widgets/artwork.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: make_icons <dir> <size>...\n");
        return 2;
    }
    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
        if (!ok || size < 16 || !QDir().mkpath(dir) ||
            !tqm::DrawAppIconImage(size).save(dir + QStringLiteral("/tqm8lk.png"))) {
            std::fprintf(stderr, "make_icons: cannot write the %s icon under %s\n",
                         args[i].toLocal8Bit().constData(), dir.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
