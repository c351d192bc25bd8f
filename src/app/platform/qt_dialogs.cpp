#include "app/platform/qt_dialogs.h"

#include <QMessageBox>

#include "app/startup/app_identity.h"
#include "app/widgets/app_fonts.h"

namespace tqm {

namespace {

QMessageBox::Icon ToQt(Dialogs::Icon icon) {
    switch (icon) {
        case Dialogs::Icon::Information:
            return QMessageBox::Information;
        case Dialogs::Icon::Warning:
            return QMessageBox::Warning;
        case Dialogs::Icon::Critical:
            return QMessageBox::Critical;
        case Dialogs::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtDialogs::Show(Icon icon, const QString& text, const QString& title) {
    // No parent: the box may come while the splash is the only window, and that window may be
    // gone by the time the box is closed.
    // The texts break lines with CR LF; a label shows a bare LF as the break.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(ToQt(icon), title.isEmpty() ? AppTitle() : title, shown, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setFont(ToolFont(9));
    box.exec();
}

}  // namespace tqm
