/*
 * Reads the command line and settles the window's language and its translators. WithoutQtOptions
 * clears Qt's options away so that ParseAppOptions can judge the rest before QApplication exists.
 * The language parsed, possibly empty, goes through ChosenLanguage, which yields "en" or "zh". Of
 * the two translator makers only one then tries to load a file: MakeTranslator for English,
 * MakeQtTranslator for Chinese.
 */
#include "app/startup/app_options.h"

#include <QLibraryInfo>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <iterator>

#include "settings/qt_settings_store.h"

namespace tqm {

namespace {

// Either language name, as the option and the settings store spell it; empty otherwise.
QString LanguageNamed(const QString& text) {
    // " EN " is accepted as "en", but "en_US" matches neither name and counts as no language.
    QString t = text.trimmed().toLower();
    if (t == kLanguageEnglish || t == kLanguageChinese)
        return t;
    return {};
}

// The options QGuiApplication and QApplication take out of the command line (their
// documentation, and the X11 ones of the xcb platform), with whether the next argument is
// their value. Qt reads them with one dash or two, and a value also after "=".
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"geometry", true},
    {"icon", true},
    {"title", true},
    {"display", true},
    {"name", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

}  // namespace

QStringList WithoutQtOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // Only arguments that start with a dash can be Qt options. The program's path at index 0
        // is kept whatever it looks like, since the parser skips the first argument.
        if (i == 0 || !arg.startsWith(QLatin1Char('-'))) {
            kept << arg;
            continue;
        }
        // Reduces every spelling to the bare name: "-platform", "--platform" and
        // "-platform=offscreen" all become "platform".
        QString name = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0)
            name.truncate(equals);
        const auto qt =
            std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                         [&](const QtOption& o) { return name == QLatin1String(o.name); });
        if (qt == std::end(kQtOptions)) {
            // Unknown options stay in, so that ParseAppOptions accepts them or reports the
            // mistake.
            kept << arg;
            continue;
        }
        // "-platform offscreen" drops two arguments, "-platform=offscreen" only one, as its value
        // is in the same argument. When the value is missing at the end of the line, the extra
        // step just ends the loop.
        if (qt->takesValue && equals < 0)
            ++i;  // its value
    }
    return kept;
}

std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, const QString& version,
                                          QString& message, int& exitCode) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "Sets up and tests the TQM8LK temperature transmitter module over a serial line "
        "(Modbus RTU).\n"
        "Settings: ~/.config/tqm8lk.conf ([Config] ComPort, Baudrate, Language; [Ports]; "
        "[Firmware]).");
    const QCommandLineOption help(QStringList{"h", "help"}, "Show this help and exit.");
    const QCommandLineOption versionOption(QStringList{"v", "version"},
                                           "Show the version and exit.");
    const QCommandLineOption lang(
        "lang",
        "Language of the window: en (English) or zh (Chinese). Default: [Config] Language of the "
        "settings, else zh. The option does not change the settings.",
        "en|zh");
    p.addOption(help);
    p.addOption(versionOption);
    p.addOption(lang);

    // parse() only reports a failure, where process() would print and exit by itself. Errors are
    // judged before --help, so "--help --bogus" ends with exit code 2.
    if (!p.parse(arguments)) {
        message = p.errorText() + QStringLiteral("\n\n") + p.helpText();
        exitCode = 2;
        return std::nullopt;
    }
    // Help and version come before the check for stray arguments, so "--help extra" still succeeds
    // with exit code 0.
    if (p.isSet(help)) {
        message = p.helpText();
        exitCode = 0;
        return std::nullopt;
    }
    if (p.isSet(versionOption)) {
        message = QStringLiteral("%1 %2").arg(QString::fromLatin1(kToolAppName), version);
        exitCode = 0;
        return std::nullopt;
    }
    if (!p.positionalArguments().isEmpty()) {
        message = QStringLiteral("Unexpected argument \"%1\"\n\n%2")
                      .arg(p.positionalArguments().first(), p.helpText());
        exitCode = 2;
        return std::nullopt;
    }
    AppOptions o;
    if (p.isSet(lang)) {
        o.language = LanguageNamed(p.value(lang));
        // An empty language means that --lang was not given, so an unknown value has to be refused
        // here or it would silently fall back to the settings.
        if (o.language.isEmpty()) {
            message = QStringLiteral("--lang needs en or zh, not \"%1\"").arg(p.value(lang));
            exitCode = 2;
            return std::nullopt;
        }
    }
    return o;
}

QString ChosenLanguage(const QString& option, const SettingsStore& settings) {
    QString language = LanguageNamed(option);
    // An unknown name in the settings is treated like a missing one and ends in Chinese, without
    // an error.
    if (language.isEmpty())
        language = LanguageNamed(
            settings.GetSetting(QStringLiteral("Config"), QStringLiteral("Language"), QString()));
    return language.isEmpty() ? kLanguageChinese : language;
}

std::unique_ptr<QTranslator> MakeTranslator(const QString& language) {
    // The match is exact and in lower case, the form ChosenLanguage returns.
    if (language != kLanguageEnglish)
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/tqm8lk_%1.qm").arg(language)))
        return nullptr;
    return translator;
}

std::unique_ptr<QTranslator> MakeQtTranslator(const QString& language) {
    if (language != kLanguageChinese)
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

}  // namespace tqm
