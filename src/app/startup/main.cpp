#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/platform/qt_platform.h"
#include "app/startup/app_identity.h"
#include "app/startup/app_options.h"
#include "app/startup/startup.h"
#include "app/widgets/artwork.h"
#include "settings/qt_messages.h"
#include "settings/qt_settings_store.h"

namespace {

void Print(const QString& message, int exitCode) {
    std::fprintf(exitCode == 0 ? stdout : stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    tqm::KeepQtMessagesOffStderrUnlessAsked();
    // --help, --version and a mistake in the command line are answered before Qt looks for a
    // display and before any port or setting is touched; Qt's own options (-platform ...) are
    // left to the application, which takes them out before the command line is read again.
    const QString version = QStringLiteral(TQM8LK_VERSION);
    QString message;
    int exitCode = 0;
    std::optional<tqm::AppOptions> options;
    {
        const QCoreApplication noDisplay(argc, argv);
        options = tqm::ParseAppOptions(tqm::WithoutQtOptions(QCoreApplication::arguments()),
                                       version, message, exitCode);
        if (!options) {
            Print(message, exitCode);
            return exitCode;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(version);
    options = tqm::ParseAppOptions(QApplication::arguments(), version, message, exitCode);
    if (!options) {
        Print(message, exitCode);
        return exitCode;
    }
    const QString settingsProblem = tqm::SettingsFileProblem(tqm::ExecutableName());
    if (!settingsProblem.isEmpty()) {
        std::fprintf(stderr, "tqm8lk: %s\n", settingsProblem.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("tqm8lk"), settingsProblem);
        return 1;
    }
    const QString language =
        tqm::ChosenLanguage(options->language, tqm::QtSettingsStore(tqm::ExecutableName()));
    const std::unique_ptr<QTranslator> translator = tqm::MakeTranslator(language);
    if (translator)
        QApplication::installTranslator(translator.get());
    else if (language != tqm::kLanguageChinese)
        std::fprintf(stderr, "tqm8lk: the %s translation is missing; the window stays Chinese\n",
                     language.toLocal8Bit().constData());
    const std::unique_ptr<QTranslator> qtTranslator = tqm::MakeQtTranslator(language);
    if (qtTranslator)
        QApplication::installTranslator(qtTranslator.get());

    // The program runs as long as one of its windows is open: the splash alone at first.
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(tqm::AppIcon());

    tqm::QtPlatform platform;
    tqm::Module1 module(platform.platform(), platform.splashTimer(), platform.opener(),
                        tqm::AppIdentity::Configured());
    module.Main();
    return QApplication::exec();
}
