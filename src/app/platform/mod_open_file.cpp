/*
 * Hands a file name or web address to the desktop's default handler.
 */
#include "app/platform/mod_open_file.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace tqm {

void DesktopDocumentOpener::OpenDocument(const QString& file, const QString& directory,
                                         int showCommand) {
    Q_UNUSED(showCommand);
    if (file.isEmpty())
        return;
    // Only a null directory becomes the current one; a bare notes.txt is taken as a file, not a
    // web host.
    QUrl url = QUrl::fromUserInput(file, directory.isNull() ? QDir::currentPath() : directory,
                                   QUrl::AssumeLocalFile);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

}  // namespace tqm
