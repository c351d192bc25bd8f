#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace tqm::bench {

// A private home for one benchmark run: the simulator lists its port in the tool's settings
// store and the window saves its port and rate there, and neither may touch the user's own.
class PrivateHome {
  public:
    PrivateHome() : dir_(QDir::tempPath() + QStringLiteral("/tqm8lk-bench-XXXXXX")) {
        if (!dir_.isValid())
            return;
        const QByteArray home = QFile::encodeName(dir_.path());
        QDir(dir_.path()).mkpath(QStringLiteral(".config"));
        QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(
            dir_.path() + QStringLiteral("/runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_RUNTIME_DIR", home + "/runtime");
    }
    bool valid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

}  // namespace tqm::bench
