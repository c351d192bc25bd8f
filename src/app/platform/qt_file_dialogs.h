#pragma once

#include "window/file_dialogs.h"

namespace tqm {

// The "save as" and "open" dialogs as QFileDialog's, modal to the whole application.
class QtFileDialogs : public FileDialogs {
  public:
    QString SaveFileName(const QString& title, const QString& suggestedPath,
                         const QString& filter) override;
    QString OpenFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
};

}  // namespace tqm
