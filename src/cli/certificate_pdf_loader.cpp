/*
 * Load opens the PDF module, looks up three functions in it and keeps two of them for the
 * accessors, or leaves the reason in error_.
 */
#include "cli/certificate_pdf_loader.h"

#include <dlfcn.h>

#include "cli/program_module.h"

namespace tqm {

bool CertificatePdfLoader::Load() {
    const ProgramModule m = OpenProgramModule(kCertificatePdfModuleFile);
    if (m.handle == nullptr) {
        error_ = m.found
                     ? m.error
                     : QStringLiteral("the certificate's PDF writer is missing (%1)").arg(m.error);
        return false;
    }
    void* handle = m.handle;
    const auto abi =
        reinterpret_cast<CertificatePdfAbiFn>(::dlsym(handle, kCertificatePdfAbiSymbol));
    make_ = reinterpret_cast<MakeGuiApplicationFn>(::dlsym(handle, kMakeGuiApplicationSymbol));
    save_ = reinterpret_cast<SaveCertificatePdfFn>(::dlsym(handle, kSaveCertificatePdfSymbol));
    // abi is tested for null before it is called. On a refusal both stored pointers are cleared,
    // so the accessors return null rather than functions of a foreign build.
    if (abi == nullptr || abi() != kCertificatePdfModuleAbi || make_ == nullptr ||
        save_ == nullptr) {
        make_ = nullptr;
        save_ = nullptr;
        error_ = QStringLiteral("%1 is of another build").arg(m.path);
        return false;
    }
    // Kept loaded for the rest of the run: the application it made lives in it.
    return true;
}

}  // namespace tqm
