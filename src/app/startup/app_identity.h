#pragma once

#include <QCoreApplication>
#include <QString>

namespace tqm {

// The tool's own name and version.
inline constexpr const char* kAppTitleSource = QT_TRANSLATE_NOOP("frmMain", "TQM8LK 调试软件");
inline const QString kAppVersion = QStringLiteral("V1.0");

// The title of the window and of its message boxes, in the application's language.
inline QString AppTitle() {
    return QCoreApplication::translate("frmMain", kAppTitleSource);
}

// The splash's product line, set when the splash loads.
inline QString SplashProductLine() {
    return QCoreApplication::translate("frmSplash", "TQM8LK 温度变送模块调试软件 Morvane") +
           QStringLiteral(" ") + kAppVersion;
}

// Where the tool says it comes from: the maker's homepage, which a distributor gives the build
// (TQM8LK_HOMEPAGE) and which is empty by default, and the manual the package installs. The
// windows are handed one, so the tests can show them with and without a homepage.
class AppIdentity {
  public:
    AppIdentity(QString homepage, QString manualPath);

    // The build's homepage, and the manual where the package puts it relative to the program,
    // so a package unpacked under another root still finds its own copy.
    static AppIdentity Configured(const QString& applicationDir);
    // The same for the running program.
    static AppIdentity Configured();

    const QString& homepage() const { return homepage_; }
    const QString& manualPath() const { return manualPath_; }

    // "TQM8LK 调试软件 <HOST> V1.0", or "TQM8LK 调试软件 V1.0" with no homepage.
    QString mainCaption() const;
    // The splash's link: the homepage, or with none the installed manual.
    QString linkText() const;
    QString linkTarget() const;

  private:
    QString homepage_;
    QString manualPath_;
};

}  // namespace tqm
