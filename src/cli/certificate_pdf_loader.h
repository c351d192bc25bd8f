#pragma once

#include <QString>

#include "calibration/certificate_pdf_module.h"

class QCoreApplication;

namespace tqm {

// Finds and loads the certificate's PDF module (certificate_pdf_module.h) for `calibrate`:
// beside the program in a build tree, else in /usr/lib/<multiarch>/tqm8lk as installed, each
// relative to the program's own file (never a search path or a variable, so nothing else can be
// loaded).
class CertificatePdfLoader {
  public:
    // False, with the reason, when no usable module is there.
    bool Load();
    QString error() const { return error_; }
    MakeGuiApplicationFn makeApplication() const { return make_; }
    SaveCertificatePdfFn savePdf() const { return save_; }

  private:
    QString error_;
    MakeGuiApplicationFn make_ = nullptr;
    SaveCertificatePdfFn save_ = nullptr;
};

}  // namespace tqm
