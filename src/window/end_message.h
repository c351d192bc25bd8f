#pragma once

#include <QString>

#include "exchange/operation_end.h"

namespace tqm {

// The one place the window puts how an operation ended into words: `passed` when it passed;
// otherwise `failed` (a text with %1) filled with "串口已断开!" when the port was lost, else with
// `detail`, the window's own words for the failure.
QString EndMessage(const OperationEnd& end, const QString& passed, const QString& failed,
                   const QString& detail);

}  // namespace tqm
