// The module's register map: one row per holding register. The window's groups take their list
// entries from here, the simulated module its set of registers and what a write may carry, the
// command line its names, units and conversions.

#include "module/register_map.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>

#include "module/registers.h"

namespace tqm {

bool RegisterInfo::Accepts(std::int32_t v) const {
    if (readOnly || v < min || v > max)
        return false;
    return std::find(refused.begin(), refused.end(), v) == refused.end();
}

const std::vector<RegisterInfo>& RegisterMap() {
    using C = Conversion;
    using E = Effect;
    constexpr bool kRO = true;
    constexpr bool kRW = false;
    static const std::vector<RegisterInfo> rows = {
        // The temperature includes the offset; -2048 (kSensorErrorValue) is the sensor's error.
        {reg::kTemperature, "temperature", "°C", C::Tenths, {}, {}, kRO, E::AtOnce, 0, 0, {}},
        {reg::kOffset,
         "offset",
         "°C",
         C::Tenths,
         {},
         {},
         kRW,
         E::AtOnce,
         kMinOffset,
         kMaxOffset,
         {}},
        // 0 would stop the measurement: the module refuses it.
        {reg::kUpdateTime, "update-time", "s", C::Whole, {}, {}, kRW, E::AtOnce, 1, 0xFFFF, {}},
        // 0 turns automatic sending off.
        {reg::kInterval, "interval", "s", C::Whole, {}, {}, kRW, E::AtOnce, 0, 0xFFFF, {}},
        {reg::kAddress,
         "station-address",
         "",
         C::Whole,
         {},
         {},
         kRW,
         E::AtOnce,
         kMinAddress,
         kMaxAddress,
         {}},
        // Positions 0 and 1 hold no rate, 43000 is not supported by the firmware and no PC
        // driver offers 56000: a module set to one of them could not be reached again.
        {reg::kBaud,
         "baud-rate",
         "baud",
         C::List,
         {QT_TRANSLATE_NOOP("frmMain", "不支持"), QT_TRANSLATE_NOOP("frmMain", "不支持"), "1200",
          "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600", "115200"},
         {"", "", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600",
          "115200"},
         kRW,
         E::AtRestart,
         0,
         11,
         {0, 1, 8, 9}},
        {reg::kParity,
         "parity",
         "",
         C::List,
         {"NONE", "ODD", "EVEN"},
         {"none", "odd", "even"},
         kRW,
         E::AtRestart,
         0,
         2,
         {}},
        {reg::kStopBits,
         "stop-bits",
         "",
         C::List,
         {"1.0", "2.0"},
         {"1", "2"},
         kRW,
         E::AtRestart,
         0,
         1,
         {}},
        // Mode 1 flashes whenever data is received, mode 2 only for correct data.
        {reg::kFlashMode,
         "led-mode",
         "",
         C::List,
         {QT_TRANSLATE_NOOP("frmMain/Frame6", "关闭"), QT_TRANSLATE_NOOP("frmMain", "模式1"),
          QT_TRANSLATE_NOOP("frmMain", "模式2")},
         {"off", "mode-1", "mode-2"},
         kRW,
         E::AtOnce,
         0,
         2,
         {}},
        {reg::kSensorType,
         "sensor-type",
         "",
         C::List,
         {"DS18B20", "SHT20", "SHT30", "SHT40"},
         {"DS18B20", "SHT20", "SHT30", "SHT40"},
         kRW,
         E::AtOnce,
         0,
         3,
         {}},
        {reg::kLedSwitch, "led-switch", "", C::List, {}, {"off", "on"}, kRW, E::AtOnce, 0, 1, {}},
        {reg::kAutoSend, "auto-send", "", C::List, {}, {"off", "on"}, kRW, E::AtOnce, 0, 1, {}},
        // Protocol 1 sends the temperature as a read reply, protocol 2 the probe's answer.
        {reg::kProtocol,
         "protocol",
         "",
         C::List,
         {QT_TRANSLATE_NOOP("frmMain", "协议1"), QT_TRANSLATE_NOOP("frmMain", "协议2")},
         {"1", "2"},
         kRW,
         E::AtOnce,
         0,
         1,
         {}},
        // Fixed per module and not guaranteed unique.
        {reg::kRandomId, "id", "", C::Whole, {}, {}, kRO, E::AtOnce, 0, 0, {}},
        // The codes: reading either gives 0.
        {reg::kRestart, "restart", "", C::Code, {}, {}, kRW, E::AtOnce, 0, 0xFFFF, {}},
        {reg::kCommReset, "reset", "", C::Code, {}, {}, kRW, E::AtOnce, 0, 0xFFFF, {}},
    };
    return rows;
}

const RegisterInfo* FindRegister(std::uint16_t address) {
    for (const RegisterInfo& r : RegisterMap()) {
        if (r.address == address)
            return &r;
    }
    return nullptr;
}

const RegisterInfo* FindRegister(const QString& name) {
    QString key = name.trimmed().toLower();
    key.replace(QLatin1Char(' '), QLatin1Char('-'));
    key.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const RegisterInfo& r : RegisterMap()) {
        if (key == QLatin1String(r.name))
            return &r;
    }
    return nullptr;
}

const RegisterInfo& RegisterAt(std::uint16_t address) {
    const RegisterInfo* r = FindRegister(address);
    if (r == nullptr)
        std::abort();
    return *r;
}

}  // namespace tqm
