#pragma once

#include <QString>

namespace tqm {

// The "save as" file dialog. Tests answer with a path of their own (or none) instead of
// opening a dialog.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The path the user chose, or an empty string when the dialog was cancelled. `filter` is a
    // Qt name filter such as "文本文件 (*.txt)".
    virtual QString SaveFileName(const QString& title, const QString& suggestedPath,
                                 const QString& filter) = 0;
};

}  // namespace tqm
