/*
 * Keeps a yes-or-no setting for each port number as text in the settings store.
 */
#include "settings/port_rs485.h"

namespace tqm {

namespace {
QString Key(int port) {
    return QStringLiteral("COM%1").arg(port);
}
}  // namespace

bool Rs485ForPort(const SettingsStore& settings, int port) {
    const QString v =
        settings.GetSetting(QStringLiteral("RS485"), Key(port), QString()).trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("on") ||
           v == QLatin1String("yes");
}

// Off removes the key instead of storing a 0, so a port switched off reads like one never set.
void SetRs485ForPort(SettingsStore& settings, int port, bool on) {
    if (on)
        settings.SaveSetting(QStringLiteral("RS485"), Key(port), QStringLiteral("1"));
    else
        settings.DeleteSetting(QStringLiteral("RS485"), Key(port));
}

}  // namespace tqm
