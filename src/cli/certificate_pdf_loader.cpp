#include "cli/certificate_pdf_loader.h"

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
    return QFileInfo(QFile::decodeName(QByteArray(path, int(n)))).absolutePath();
}

}  // namespace

bool CertificatePdfLoader::Load() {
    const QString folder = ProgramFolder();
    if (folder.isEmpty()) {
        error_ = QStringLiteral("the program's own folder is unknown");
        return false;
    }
    const QString file = QString::fromLatin1(kCertificatePdfModuleFile);
    const QStringList candidates{
        QDir(folder).filePath(file),
        QDir(folder).filePath(QStringLiteral(TQM8LK_MODULES_FROM_BINDIR "/") + file)};
    QStringList tried;
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate)) {
            tried << candidate;
            continue;
        }
        void* handle = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error_ = QString::fromLocal8Bit(::dlerror());
            return false;
        }
        const auto abi =
            reinterpret_cast<CertificatePdfAbiFn>(::dlsym(handle, kCertificatePdfAbiSymbol));
        make_ = reinterpret_cast<MakeGuiApplicationFn>(::dlsym(handle, kMakeGuiApplicationSymbol));
        save_ = reinterpret_cast<SaveCertificatePdfFn>(::dlsym(handle, kSaveCertificatePdfSymbol));
        if (abi == nullptr || abi() != kCertificatePdfModuleAbi || make_ == nullptr ||
            save_ == nullptr) {
            make_ = nullptr;
            save_ = nullptr;
            error_ = QStringLiteral("%1 is of another build").arg(candidate);
            return false;
        }
        // Kept loaded for the rest of the run: the application it made lives in it.
        return true;
    }
    error_ = QStringLiteral("the certificate's PDF writer is missing (looked for %1)")
                 .arg(tried.join(QStringLiteral(", ")));
    return false;
}

}  // namespace tqm
