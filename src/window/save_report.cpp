/*
 * Turns the result of a save into message text and shows it in one dialog, the success flag
 * choosing both wording and icon.
 */
#include "window/save_report.h"

#include <QCoreApplication>
#include <QDir>

#include "window/dialogs.h"

namespace tqm {

namespace {
const QString kBreak = QStringLiteral("\r\n");
}  // namespace

QString SavedText(const QString& what, const QString& path) {
    // The path is appended after arg() has run, so a "%1" in a file name stays as it is.
    return QCoreApplication::translate("SaveReport", "%1 已保存").arg(what) + kBreak +
           QDir::toNativeSeparators(path);
}

QString SaveFailedText(const QString& what, const QString& path, const QString& why) {
    QString text = QCoreApplication::translate("SaveReport", "%1 保存失败!").arg(what) + kBreak +
                   QDir::toNativeSeparators(path);
    // With no reason given, the text ends at the path, without a trailing break.
    if (!why.isEmpty())
        text += kBreak + why;
    return text;
}

bool ReportSave(Dialogs& dialogs, bool ok, const QString& what, const QString& path,
                const QString& why) {
    if (ok)
        dialogs.Show(Dialogs::Icon::Information, SavedText(what, path));
    else
        dialogs.Show(Dialogs::Icon::Warning, SaveFailedText(what, path, why));
    return ok;
}

}  // namespace tqm
