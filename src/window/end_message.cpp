#include "window/end_message.h"

#include <QCoreApplication>

namespace tqm {

QString EndMessage(const OperationEnd& end, const QString& passed, const QString& failed,
                   const QString& detail) {
    if (end.passed())
        return passed;
    // The port panel's words for a lost port, so the window says it one way everywhere.
    if (end.portLost())
        return failed.arg(QCoreApplication::translate("frmMain", "串口已断开!"));
    return failed.arg(detail);
}

}  // namespace tqm
