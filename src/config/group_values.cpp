#include "config/group_values.h"

#include <cmath>
#include <limits>

#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

template <typename T>
std::optional<T> RoundedInto(std::optional<double> v) {
    if (!v)
        return std::nullopt;
    const double r = RoundHalfEven(*v);
    if (!std::isfinite(r) || r < double(std::numeric_limits<T>::min()) ||
        r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}

}  // namespace

std::optional<std::int16_t> TextToWord(const QString& text) {
    return RoundedInto<std::int16_t>(TextToNumber(text));
}

std::optional<std::int16_t> TextToTenfoldWord(const QString& text) {
    const std::optional<double> v = TextToNumber(text);
    if (!v)
        return std::nullopt;
    return RoundedInto<std::int16_t>(*v * 10);
}

std::optional<std::int32_t> TextToLong(const QString& text) {
    return RoundedInto<std::int32_t>(TextToNumber(text));
}

std::optional<std::uint8_t> TextToStation(const QString& text) {
    return RoundedInto<std::uint8_t>(TextToNumber(text));
}

std::uint16_t StationAddressWord(std::int32_t v) {
    const auto hi = static_cast<std::uint32_t>(v / 256) & 0xFFu;
    const auto lo = static_cast<std::uint32_t>(v % 256) & 0xFFu;
    return static_cast<std::uint16_t>(hi << 8 | lo);
}

QString TenthsText(float tenths) {
    const float units = tenths / 10.0f;
    return QString::number(double(units), 'g', 7);
}

std::uint32_t IndicatorColour(std::uint8_t value) {
    if (value > 128)
        return 0x000000FF;
    return std::uint32_t(value) * 255u;
}

}  // namespace tqm
