#pragma once

#include <QCoreApplication>
#include <QString>

namespace tqm {

// The tool's own name, version and maker's address. The address is a placeholder of the
// reserved .example domain: the tool has no public site.
inline constexpr const char* kAppTitleSource = QT_TRANSLATE_NOOP("frmMain", "TQM8LK 调试软件");
inline const QString kAppVersion = QStringLiteral("V1.0");
inline const QString kMakerUrl = QStringLiteral("https://tqm8lk.example.org");
inline const QString kMakerHost = QStringLiteral("tqm8lk.example.org");

// The title of the window and of its message boxes, in the application's language.
inline QString AppTitle() {
    return QCoreApplication::translate("frmMain", kAppTitleSource);
}

// "TQM8LK 调试软件 TQM8LK.EXAMPLE.ORG V1.0"
inline QString FrmMainCaption() {
    return AppTitle() + QStringLiteral(" ") + kMakerHost.toUpper() + QStringLiteral(" ") +
           kAppVersion;
}

// The splash's product line, set when the splash loads.
inline QString SplashProductLine() {
    return QCoreApplication::translate("frmSplash", "TQM8LK 温度变送模块调试软件 Morvane") +
           QStringLiteral(" ") + kAppVersion;
}

}  // namespace tqm
