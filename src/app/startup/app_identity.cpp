/*
 * Turns a homepage, which may be empty, and a manual path into the window's caption and the
 * splash's link. linkText and linkTarget test the same homepage_, so the text shown and the place
 * opened switch to the manual together.
 */
#include "app/startup/app_identity.h"

#include <QDir>
#include <QUrl>
#include <utility>

#include "app_identity_config.h"

namespace tqm {

AppIdentity::AppIdentity(QString homepage, QString manualPath)
    : homepage_(std::move(homepage)), manualPath_(std::move(manualPath)) {}

AppIdentity AppIdentity::Configured(const QString& applicationDir) {
    return AppIdentity(QString::fromUtf8(configured::kHomepage),
                       QDir::cleanPath(applicationDir + QStringLiteral("/") +
                                       QString::fromUtf8(configured::kManualFromBinDir)));
}

AppIdentity AppIdentity::Configured() {
    return Configured(QCoreApplication::applicationDirPath());
}

QString AppIdentity::mainCaption() const {
    const QString host = QUrl(homepage_).host();
    // QUrl finds no host in text without a scheme, so such a homepage also gives the short
    // caption, though the link still uses it.
    if (host.isEmpty())
        return AppTitle() + QStringLiteral(" ") + kAppVersion;
    return AppTitle() + QStringLiteral(" ") + host.toUpper() + QStringLiteral(" ") + kAppVersion;
}

QString AppIdentity::linkText() const {
    if (!homepage_.isEmpty())
        return homepage_;
    return QCoreApplication::translate("frmSplash", "使用说明");
}

QString AppIdentity::linkTarget() const {
    return homepage_.isEmpty() ? manualPath_ : homepage_;
}

}  // namespace tqm
