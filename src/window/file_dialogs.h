#pragma once

#include <QString>

namespace tqm {

// The "save as" and "open" file dialogs. Tests answer with a path of their own (or none) instead
// of opening a dialog.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The path the user chose, or an empty string when the dialog was cancelled. `filter` is a
    // Qt name filter such as "文本文件 (*.txt)".
    virtual QString SaveFileName(const QString& title, const QString& suggestedPath,
                                 const QString& filter) = 0;
    // An existing file the user chose to read, or an empty string (cancelled).
    virtual QString OpenFileName(const QString& title, const QString& folder,
                                 const QString& filter) = 0;
};

// Passes the question on to another FileDialogs that can be swapped later (a window made with
// the real dialogs answers a test's instead). With none, every dialog is cancelled.
class FileDialogsRelay : public FileDialogs {
  public:
    explicit FileDialogsRelay(FileDialogs* to = nullptr) : to_(to) {}
    void setTarget(FileDialogs* to) { to_ = to; }
    QString SaveFileName(const QString& title, const QString& suggestedPath,
                         const QString& filter) override {
        return to_ != nullptr ? to_->SaveFileName(title, suggestedPath, filter) : QString();
    }
    QString OpenFileName(const QString& title, const QString& folder,
                         const QString& filter) override {
        return to_ != nullptr ? to_->OpenFileName(title, folder, filter) : QString();
    }

  private:
    FileDialogs* to_;
};

}  // namespace tqm
