#include "settings/firmware_code_file.h"

#include <QRegularExpression>

#include "settings/settings_store.h"

namespace tqm {

namespace {
std::uint16_t ReadCode(const SettingsStore& store, const char* key, std::uint16_t deflt) {
    const QString text = store.GetSetting("Firmware", key, QString()).trimmed();
    // Most settings files name no codes: the pattern (compiled on first use, about a tenth of
    // tqm8lk-cli's start) is only worked out for a code that is there.
    if (text.isEmpty())
        return deflt;
    static const QRegularExpression hex("^(0[xX])?[0-9A-Fa-f]{1,4}$");
    if (!hex.match(text).hasMatch())
        return deflt;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok ? static_cast<std::uint16_t>(value) : deflt;
}
}  // namespace

FirmwareCodes LoadFirmwareCodes(const SettingsStore& store) {
    return {ReadCode(store, "ResetCode", kDefaultResetCode),
            ReadCode(store, "RestartCode", kDefaultRestartCode)};
}

}  // namespace tqm
