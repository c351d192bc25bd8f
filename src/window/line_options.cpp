/*
 * Keeps the echo mode and the answer ceiling the same in the settings, in the panel's copy and in
 * the request cycle's exchange. Construction loads them and passes them to the exchange; Apply
 * does the same with new options and then saves them. The RS-485 choice has no copy here: each
 * call goes to the settings.
 */
#include "window/line_options.h"

#include <QString>
#include <algorithm>

#include "settings/port_rs485.h"
#include "settings/settings_store.h"
#include "window/request_cycle.h"

namespace tqm {

namespace {

const QString kSection = QStringLiteral("Line");
const QString kEcho = QStringLiteral("Echo");
const QString kTimeout = QStringLiteral("TimeoutMs");

struct EchoName {
    EchoMode mode;
    const char* text;
};
// The same words as the command line's --echo.
constexpr EchoName kEchoNames[] = {
    {EchoMode::Auto, "auto"},
    {EchoMode::On, "on"},
    {EchoMode::Off, "off"},
};

}  // namespace

WindowLineOptions LoadLineOptions(const SettingsStore& settings) {
    WindowLineOptions o;
    // Case and surrounding spaces don't matter. A word that matches no name leaves the default
    // mode.
    const QString echo = settings.GetSetting(kSection, kEcho, QString()).trimmed().toLower();
    for (const EchoName& n : kEchoNames)
        if (echo == QLatin1String(n.text))
            o.echo = n.mode;
    bool ok = false;
    const uint ms = settings.GetSetting(kSection, kTimeout, QString()).trimmed().toUInt(&ok);
    // An out-of-range number is ignored here, not clamped: a stored 20 keeps the default, while
    // Apply would turn 20 into 50.
    if (ok && ms >= WindowLineOptions::kMinCeilingMs && ms <= WindowLineOptions::kMaxCeilingMs)
        o.ceilingMs = ms;
    return o;
}

void SaveLineOptions(SettingsStore& settings, const WindowLineOptions& options) {
    for (const EchoName& n : kEchoNames)
        if (n.mode == options.echo)
            settings.SaveSetting(kSection, kEcho, QString::fromLatin1(n.text));
    settings.SaveSetting(kSection, kTimeout, QString::number(options.ceilingMs));
}

// Both references are kept, so the settings and the request cycle must outlive the panel.
LineOptionsPanel::LineOptionsPanel(SettingsStore& settings, RequestCycle& requests)
    : settings_(settings), requests_(requests), options_(LoadLineOptions(settings)) {
    requests_.exchange().setEchoMode(options_.echo);
    requests_.exchange().setCeiling(options_.ceilingMs);
}

void LineOptionsPanel::Apply(WindowLineOptions options) {
    // Clamped first, so the copy, the exchange and the settings all get the same value, one that
    // LoadLineOptions will accept: 70000 becomes 60000.
    options.ceilingMs = std::clamp(options.ceilingMs, WindowLineOptions::kMinCeilingMs,
                                   WindowLineOptions::kMaxCeilingMs);
    options_ = options;
    requests_.exchange().setEchoMode(options_.echo);
    requests_.exchange().setCeiling(options_.ceilingMs);
    SaveLineOptions(settings_, options_);
}

bool LineOptionsPanel::rs485(int port) const {
    return Rs485ForPort(settings_, port);
}

void LineOptionsPanel::setRs485(int port, bool on) {
    SetRs485ForPort(settings_, port, on);
}

}  // namespace tqm
