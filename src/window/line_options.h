#pragma once

#include <cstdint>

#include "exchange/line_exchange.h"
#include "exchange/line_learning.h"

namespace tqm {

class RequestCycle;
class SettingsStore;

// The window's line options, which every request it sends lives by (the groups, the trend, the
// bus window, the calibration, the detection scan): whether the adapter echoes what is sent, and
// the ceiling of every wait for an answer that the exchange learns within. Kept in the settings
// file, section "Line": "Echo" (auto, on or off) and "TimeoutMs".
struct WindowLineOptions {
    // Tools default to one second for a module's answer (mbpoll, OpenModScan); below 50 ms not
    // even a fast module's answer at 1200 baud fits, and a minute is a line that is not there.
    static constexpr std::uint32_t kMinCeilingMs = 50;
    static constexpr std::uint32_t kMaxCeilingMs = 60000;

    EchoMode echo = EchoMode::Auto;
    std::uint32_t ceilingMs = LineExchange::kDefaultTimeoutMs;

    bool operator==(const WindowLineOptions& o) const {
        return echo == o.echo && ceilingMs == o.ceilingMs;
    }
};

// A value missing or out of range keeps its default.
WindowLineOptions LoadLineOptions(const SettingsStore& settings);
void SaveLineOptions(SettingsStore& settings, const WindowLineOptions& options);

// The window's line options held, applied to the window's exchange and kept in the settings; the
// RS-485 direction of each port beside them (Rs485ForPort, taken at the port's next open).
class LineOptionsPanel {
  public:
    // Loads the options of the settings and applies them at once.
    LineOptionsPanel(SettingsStore& settings, RequestCycle& requests);

    const WindowLineOptions& options() const { return options_; }
    // Applies the options to the exchange (what is queued or on the line included) and keeps
    // them; a ceiling out of range is brought into it.
    void Apply(WindowLineOptions options);

    bool rs485(int port) const;
    void setRs485(int port, bool on);

  private:
    SettingsStore& settings_;
    RequestCycle& requests_;
    WindowLineOptions options_;
};

}  // namespace tqm
