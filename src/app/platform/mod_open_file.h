#pragma once

#include <QString>

namespace tqm {

// Show commands of the shell's open call that the tool uses.
constexpr int SW_SHOWNOACTIVATE = 4;

// Module ModOpenFile: opens a document or web address with the system's default handler.
// A null QString stands for a null text. Failures are not reported.
class DocumentOpener {
  public:
    virtual ~DocumentOpener() = default;
    virtual void OpenDocument(const QString& file, const QString& directory, int showCommand) = 0;
};

// The desktop's handler (QDesktopServices). The directory only matters for relative file
// names, which the tool never passes; the show command has no counterpart outside Windows.
class DesktopDocumentOpener : public DocumentOpener {
  public:
    void OpenDocument(const QString& file, const QString& directory, int showCommand) override;
};

}  // namespace tqm
