/*
 * Exports the PDF writer and the creation of its application under unmangled names, so that a
 * program can find them by symbol at run time.
 */
#include "calibration/certificate_pdf_module.h"

#include <QGuiApplication>

#include "calibration/certificate_pdf.h"

extern "C" {

__attribute__((visibility("default"))) int tqm8lk_certificate_pdf_abi() {
    return kCertificatePdfModuleAbi;
}

__attribute__((visibility("default"))) QCoreApplication* tqm8lk_make_gui_application(int& argc,
                                                                                     char** argv) {
    // Set before the constructor, which reads it to choose the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps the reference to argc, so argc and argv must outlive the application. The caller
    // owns the returned object.
    return new QGuiApplication(argc, argv);
}

__attribute__((visibility("default"))) bool tqm8lk_save_certificate_pdf(const tqm::Certificate& c,
                                                                        const QString& path,
                                                                        QString& why) {
    return tqm::SaveCertificatePdf(c, path, why);
}

}  // extern "C"

// The types the program casts the looked-up symbols to.
static_assert(std::is_same_v<decltype(&tqm8lk_certificate_pdf_abi), CertificatePdfAbiFn>);
// A changed signature stops the build here instead of being called through the wrong pointer type.
static_assert(std::is_same_v<decltype(&tqm8lk_make_gui_application), MakeGuiApplicationFn>);
static_assert(std::is_same_v<decltype(&tqm8lk_save_certificate_pdf), SaveCertificatePdfFn>);
