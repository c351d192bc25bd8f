/*
 * Runs the static QFileDialog calls, which block until the user answers; cancelling returns a null
 * string.
 */
#include "app/platform/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace tqm {

QString QtFileDialogs::SaveFileName(const QString& title, const QString& suggestedPath,
                                    const QString& filter) {
    // activeWindow() is null when no window of the application has the focus; the dialog then has
    // no parent.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggestedPath, filter);
}

QString QtFileDialogs::OpenFileName(const QString& title, const QString& folder,
                                    const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, folder, filter);
}

}  // namespace tqm
