/*
 * Turns box text into a station number, and register values into display text or an indicator's
 * fill colour.
 */
#include "window/group_values.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>

#include "module/register_map.h"
#include "module/value_text.h"
#include "rtu/number_parsing.h"

namespace tqm {

namespace {

template <typename T>
std::optional<T> RoundedInto(std::optional<double> v) {
    if (!v)
        return std::nullopt;
    const double r = RoundHalfEven(*v);
    // Tested after rounding and before the cast, because casting an out-of-range double to an
    // integer is undefined. For a station, 255.4 passes as 255, while 255.6 becomes 256 and is
    // refused.
    if (!std::isfinite(r) || r < double(std::numeric_limits<T>::min()) ||
        r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}

}  // namespace

std::optional<std::uint8_t> TextToStation(const QString& text) {
    return RoundedInto<std::uint8_t>(TextToNumber(text));
}

std::uint32_t IndicatorColour(std::uint8_t value) {
    if (value > 128)
        return 0x000000FF;
    // At the limit, 128 gives 32640 (0x7F80): red 0x80, green 0x7F.
    return std::uint32_t(value) * 255u;
}

QString ShownValueText(std::uint16_t reg, std::uint16_t value) {
    // The module's own conversion, as the command line shows the same register.
    const RegisterInfo& info = RegisterAt(reg);
    if (IsSensorError(info, value))
        return QCoreApplication::translate("frmMain", "错误");
    return FormatValue(info, value);
}

}  // namespace tqm
