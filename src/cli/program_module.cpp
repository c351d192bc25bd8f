/*
 * Finds the running program's folder through /proc/self/exe, looks for the module in two places
 * relative to it and loads the first file that exists. The outcome, good or bad, is handed back in
 * one ProgramModule.
 */
#include "cli/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace tqm {

namespace {

// The program's own folder, before any QCoreApplication exists to say it.
QString ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return QString();
    // readlink() does not terminate the text, so the length is passed on.
    return QFileInfo(QFile::decodeName(QByteArray(path, int(n)))).absolutePath();
}

}  // namespace

ProgramModule OpenProgramModule(const char* file) {
    ProgramModule m;
    const QString folder = ProgramFolder();
    if (folder.isEmpty()) {
        m.error = QStringLiteral("the program's own folder is unknown");
        return m;
    }
    const QString name = QString::fromLatin1(file);
    const QStringList candidates{
        QDir(folder).filePath(name),
        QDir(folder).filePath(QStringLiteral(TQM8LK_MODULES_FROM_BINDIR "/") + name)};
    QStringList tried;
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate)) {
            tried << candidate;
            continue;
        }
        // The first existing file decides: if it fails to load, the other place is not tried.
        m.found = true;
        m.path = candidate;
        // RTLD_NOW makes unresolved symbols fail here, not at a later call.
        m.handle = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m.handle == nullptr)
            m.error = QString::fromLocal8Bit(::dlerror());
        return m;
    }
    m.error = QStringLiteral("looked for %1").arg(tried.join(QStringLiteral(", ")));
    return m;
}

}  // namespace tqm
