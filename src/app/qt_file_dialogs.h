#pragma once

#include "config/file_dialogs.h"

namespace tqm {

// The "save as" dialog as QFileDialog::getSaveFileName, modal to the whole application.
class QtFileDialogs : public FileDialogs {
  public:
    QString SaveFileName(const QString& title, const QString& suggestedPath,
                         const QString& filter) override;
};

}  // namespace tqm
