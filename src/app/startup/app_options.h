#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <optional>

namespace tqm {

class SettingsStore;

// The window's languages: Chinese (the texts of the sources) and English (a translation).
inline const QString kLanguageChinese = QStringLiteral("zh");
inline const QString kLanguageEnglish = QStringLiteral("en");

struct AppOptions {
    QString language;  // "en", "zh", or empty when --lang was not given
};

// Parses the tool's command line (arguments[0] is the program). On a mistake, --help or
// --version, returns nullopt with the text to print in `message` ("tqm8lk <version>" for
// --version); `exitCode` is then 0 for --help and --version and 2 for a mistake.
std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, const QString& version,
                                          QString& message, int& exitCode);

// The arguments without the options QApplication takes for itself (-platform offscreen,
// -style=fusion, ...), so that the command line can be judged before there is a display.
QStringList WithoutQtOptions(const QStringList& arguments);

// The language of the window: the option when given, else [Config] Language of the settings
// store when it names a language, else Chinese. The system's locale plays no part.
QString ChosenLanguage(const QString& option, const SettingsStore& settings);

// The translation into `language`, loaded from the program's resources: nullptr for Chinese,
// the language of the sources, and when the translation cannot be loaded.
std::unique_ptr<QTranslator> MakeTranslator(const QString& language);
// Qt's own texts (file dialogs, OK / Cancel) in `language`: for Chinese, qtbase_zh_CN.qm from
// Qt's translations folder (Debian: qt6-translations-l10n); nullptr for English, Qt's own
// language, and when the file is missing.
std::unique_ptr<QTranslator> MakeQtTranslator(const QString& language);

}  // namespace tqm
