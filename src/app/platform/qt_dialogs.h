#pragma once

#include "window/dialogs.h"

namespace tqm {

// Message boxes as QMessageBox, modal to the whole application, with an OK button.
class QtDialogs : public Dialogs {
  public:
    void Show(Icon icon, const QString& text, const QString& title = QString()) override;
};

}  // namespace tqm
