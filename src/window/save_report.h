#pragma once

#include <QString>

namespace tqm {

class Dialogs;

// What the window says after a save, in one form for every file it writes: "<what> 已保存",
// the path on its own line; or "<what> 保存失败!", the path, and why. `what` names the file
// ("温度曲线 CSV", "证书 PDF"); the path is shown as the system writes paths.
QString SavedText(const QString& what, const QString& path);
QString SaveFailedText(const QString& what, const QString& path, const QString& why);
// Shows the one or the other: information when `ok`, a warning otherwise. Returns `ok`.
bool ReportSave(Dialogs& dialogs, bool ok, const QString& what, const QString& path,
                const QString& why = QString());

}  // namespace tqm
