#pragma once

// The certificate's PDF writer as a module that tqm8lk-cli loads only for `calibrate --pdf`:
// the PDF needs QtGui (fonts), which every other command would otherwise load at start for
// nothing (Qt Gui, X, GL and D-Bus: about 15 ms of a command's start). The window links the
// writer itself.
//
// The module's functions, looked up by name; C++ types cross because the module and the
// program come from one build (kCertificatePdfModuleAbi tells a module of another build).

class QCoreApplication;
class QString;

namespace tqm {
struct Certificate;
}

// Bumped whenever a signature below changes.
inline constexpr int kCertificatePdfModuleAbi = 1;

extern "C" {
// kCertificatePdfModuleAbi of the module's build.
using CertificatePdfAbiFn = int (*)();
// The program's application: a QGuiApplication on the offscreen platform (fonts, no display).
using MakeGuiApplicationFn = QCoreApplication* (*)(int& argc, char** argv);
// SaveCertificatePdf (certificate_pdf.h).
using SaveCertificatePdfFn = bool (*)(const tqm::Certificate& c, const QString& path, QString& why);
}

inline constexpr const char* kCertificatePdfAbiSymbol = "tqm8lk_certificate_pdf_abi";
inline constexpr const char* kMakeGuiApplicationSymbol = "tqm8lk_make_gui_application";
inline constexpr const char* kSaveCertificatePdfSymbol = "tqm8lk_save_certificate_pdf";
// The module's file name, beside tqm8lk-cli in a build tree, in /usr/lib/<multiarch>/tqm8lk
// installed.
inline constexpr const char* kCertificatePdfModuleFile = "tqm8lk-certificate-pdf.so";
