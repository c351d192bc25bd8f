#include "settings/qt_settings_store.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tqm {

QString SettingsFilePath(const QString& appName) {
    // QSettings(organisation, no application) in the native format on Unix: <config>/<org>.conf.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(appName + QStringLiteral(".conf"));
}

QString SettingsFileProblem(const QString& appName) {
    const QString path = SettingsFilePath(appName);
    struct stat st {};
    // lstat would refuse a link to a good file; stat follows it, as QSettings does.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return QString();
    const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                                              : "not a file";
    return QStringLiteral(
               "the settings file %1 is %2, not a regular file; remove it or put the "
               "settings there as a file")
        .arg(QDir::toNativeSeparators(path), QLatin1String(what));
}

QString QtSettingsStore::GetSetting(const QString& section, const QString& key,
                                    const QString& deflt) const {
    if (follow_ == Follow::EveryRead)
        settings_.sync();
    const QVariant v = settings_.value(section + "/" + key);
    if (!v.isValid())
        return deflt;
    // An unquoted value with a comma in it ("No. 8 Road, Suzhou") comes back from the file as a
    // list, whose toString() is empty: the text is put together again rather than lost.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void QtSettingsStore::SaveSetting(const QString& section, const QString& key,
                                  const QString& value) {
    settings_.setValue(section + "/" + key, value);
    settings_.sync();
}

void QtSettingsStore::DeleteSetting(const QString& section, const QString& key) {
    settings_.remove(section + "/" + key);
    settings_.sync();
}

}  // namespace tqm
