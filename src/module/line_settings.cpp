/*
 * Converts between the module's register values and the line settings they stand for. The index
 * into kRates is the baud register's value, and ModuleBaudAt and ModuleBaudPositionOf search that
 * one table in opposite directions. LineAfterWrite builds on the first to work out the line that a
 * set of register writes leads to.
 */
#include "module/line_settings.h"

#include <array>

namespace tqm {

namespace {
// 0 marks a position the module refuses.
constexpr std::array<std::int32_t, kModuleBaudListSize> kRates = {
    0, 0, 1200, 2400, 4800, 9600, 19200, 38400, 0, 0, 57600, 115200};
}  // namespace

std::optional<ModuleParity> ParityFromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("none"))
        return ModuleParity::None;
    if (n == QLatin1String("odd"))
        return ModuleParity::Odd;
    if (n == QLatin1String("even"))
        return ModuleParity::Even;
    return std::nullopt;
}

QString SettingsText(const LineSettings& line) {
    const char parity = line.parity == ModuleParity::Odd    ? 'O'
                        : line.parity == ModuleParity::Even ? 'E'
                                                            : 'N';
    return QStringLiteral("%1 %2%3%4")
        .arg(line.baud)
        .arg(line.dataBits)
        .arg(QLatin1Char(parity))
        .arg(line.stopBits);
}

std::optional<std::int32_t> ModuleBaudAt(std::uint16_t position) {
    // The range is tested first, so a position of 12 or more never indexes the table.
    if (position >= kRates.size() || kRates[position] == 0)
        return std::nullopt;
    return kRates[position];
}

// Works on its own copy of `line`, and one refused value rejects the whole result. From 9600 8N1,
// baud position 6, parity 2 and stop-bit code 1 give 19200 8E2; a value left out keeps its present
// setting.
std::optional<LineSettings> LineAfterWrite(LineSettings line,
                                           std::optional<std::uint16_t> baudPosition,
                                           std::optional<std::uint16_t> parity,
                                           std::optional<std::uint16_t> stopBits) {
    if (baudPosition) {
        const std::optional<std::int32_t> rate = ModuleBaudAt(*baudPosition);
        if (!rate)
            return std::nullopt;
        line.baud = *rate;
    }
    if (parity) {
        // Tested before the cast, so the enum never holds a number without a name.
        if (*parity > static_cast<std::uint16_t>(ModuleParity::Even))
            return std::nullopt;
        line.parity = static_cast<ModuleParity>(*parity);
    }
    if (stopBits) {
        if (*stopBits > 1)
            return std::nullopt;
        line.stopBits = *stopBits == 1 ? 2 : 1;
    }
    return line;
}

std::optional<std::uint16_t> ModuleBaudPositionOf(std::int32_t rate) {
    for (std::size_t i = 0; i < kRates.size(); ++i) {
        // Without the zero test, a rate of 0 would match position 0, which the module refuses.
        if (kRates[i] != 0 && kRates[i] == rate)
            return static_cast<std::uint16_t>(i);
    }
    return std::nullopt;
}

}  // namespace tqm
