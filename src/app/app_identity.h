#pragma once

#include <QString>

namespace tqm {

// The tool's own name, version and maker's address. The address is a placeholder of the
// reserved .example domain: the tool has no public site.
inline const QString kAppTitle = QStringLiteral("TQM8LK 调试软件");
inline const QString kAppVersion = QStringLiteral("V1.0");
inline const QString kMakerUrl = QStringLiteral("https://tqm8lk.example.org");
inline const QString kMakerHost = QStringLiteral("tqm8lk.example.org");

// "TQM8LK 调试软件 TQM8LK.EXAMPLE.ORG V1.0"
inline QString FrmMainCaption() {
    return kAppTitle + QStringLiteral(" ") + kMakerHost.toUpper() + QStringLiteral(" ") +
           kAppVersion;
}

// The splash's product line, set when the splash loads.
inline QString SplashProductLine() {
    return QStringLiteral("TQM8LK 温度变送模块调试软件 Morvane") + QStringLiteral(" ") +
           kAppVersion;
}

}  // namespace tqm
