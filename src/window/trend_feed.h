#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bus/station_stats.h"
#include "rtu/bytes.h"
#include "serial/event.h"
#include "window/station_trends.h"
#include "window/temperature_trend.h"

namespace tqm {

class Dialogs;
class PortPanel;
class RequestCycle;
class FormState;
class SettingsStore;
class Timer;

// The temperature register's raw value in °C; NaN for the sensor's error value.
double Celsius(std::uint16_t raw);

// Feeds the trend: every temperature the window takes becomes a sample, placed by the
// monotonic clock (the request cycle's, the platform's tick clock) and stamped with the
// wall-clock time it came (the answer to a read of the temperature register, whoever asked for
// it, and every frame the module sends by itself, protocol 1 or 2); the trend window is asked to
// redraw at most every kRedrawMs.
//
// 定时读取 reads the temperature of the stations watched in turn, once a round each interval
// (or, continuous, a round after the other), while the port is open: each read is the feed's
// own request through the request cycle, with its own outcome, queued behind whatever the
// technician asked for; the next goes out when the last has its outcome, so the window never
// has two on the line. The stations watched are a list (setStations), or, with the list empty,
// the one station of the address box, a list of one: its read also shows the value in the
// temperature box, as the read button would, and its samples make the one series (model()).
// A listed station's reads and frames go to its own series, and its reads, time-outs, CRC
// errors, exceptions and turnarounds are counted (stationStats).
//
// It listens to the request cycle's exchange and the port panel, and reads the address box.
class TrendFeed {
  public:
    static constexpr int kRedrawMs = 100;  // at most 10 frames a second
    static constexpr int kMinPollSeconds = 1;
    static constexpr int kMaxPollSeconds = 3600;
    static constexpr int kDefaultPollSeconds = 2;
    // Where the interval of 定时读取 is kept: section, key.
    static constexpr const char* kSettingsSection = "Trend";
    static constexpr const char* kPollSecondsKey = "PollSeconds";
    using WallClock = std::function<qint64()>;  // milliseconds since the epoch

    // What the feed uses of the window.
    struct Window {
        RequestCycle& requests;
        PortPanel& panel;
        FormState& form;
        Dialogs& dialogs;
        SettingsStore& settings;
    };

    // pollTimer and redrawTimer belong to the feed from now on (it sets and enables them).
    TrendFeed(Window window, Timer& pollTimer, Timer& redrawTimer);
    ~TrendFeed();
    TrendFeed(const TrendFeed&) = delete;
    TrendFeed& operator=(const TrendFeed&) = delete;

    TemperatureTrend& model() { return model_; }
    const TemperatureTrend& model() const { return model_; }

    // 定时读取 on (every `seconds`, as setPollSeconds takes it) or off. Turning it on needs an
    // open port: otherwise it says "串口未打开!" and stays off. Turned on, it reads at once and
    // then every interval. Returns whether it is on afterwards (the first read stops it when
    // the address box holds no station).
    bool setPolling(bool on, int seconds);
    bool polling() const;
    // The interval, clamped to 1 … 3600 s and kept in the settings (Trend/PollSeconds), where
    // the next start finds it; a kept value that is not a whole number in that range gives the
    // default, 2 s.
    void setPollSeconds(int seconds);
    int pollSeconds() const { return pollSeconds_; }

    // A sample came (at most one Redraw per kRedrawMs follows), polling was switched on or off.
    Event<> Redraw;
    Event<> PollingChanged;

    // The stations watched, in the order they are read; empty: the station of the address box.
    // Series and statistics of stations still listed are kept.
    void setStations(const std::vector<std::uint8_t>& stations);
    const std::vector<std::uint8_t>& stations() const { return stations_; }
    const StationTrends& stationTrends() const { return stationTrends_; }
    const StationStatsTable& stationStats() const { return stats_; }
    // Empties every station's series and statistics.
    void ClearStations();
    // Continuous 定时读取: the next read (the next round of the stations) goes out as soon as the
    // last one has its outcome, as fast as the line allows; the interval then only restarts a
    // stalled round.
    void setContinuous(bool on) { continuous_ = on; }
    bool continuous() const { return continuous_; }

    void setWallClock(WallClock clock) { clock_ = std::move(clock); }
    qint64 now() const { return clock_(); }
    // Milliseconds on the monotonic clock the samples are placed by.
    qint64 nowTick() const;

  private:
    void Take(std::uint16_t raw);
    void PollTick();
    void RedrawTick();
    void StopPolling();
    void TakeFrom(std::uint8_t station, std::uint16_t raw);
    bool Listed(std::uint8_t station) const;
    // The stations a round reads: the list, or the address box's station.
    std::vector<std::uint8_t> Watched() const;
    void StartRound();
    void ReadNextStation();
    void RoundRead(const Outcome& outcome, std::uint8_t station);

    Window w_;
    Timer& poll_;
    Timer& redraw_;
    WallClock clock_;
    TemperatureTrend model_;
    int pollSeconds_ = kDefaultPollSeconds;
    std::vector<std::uint8_t> stations_;
    StationTrends stationTrends_;
    StationStatsTable stats_;
    bool continuous_ = false;
    // Whether a round of the stations runs, and the place in it of the next read.
    bool inRound_ = false;
    std::size_t roundNext_ = 0;
    std::uint64_t sentUs_ = 0;  // when the last request went out
    int sentConn_ = 0;
    int autoSentConn_ = 0;
    int finishedConn_ = 0;
    int closedConn_ = 0;
    int pollConn_ = 0;
    int redrawConn_ = 0;
    // False once the feed is gone: a read it sent may still end later (the port closed after
    // the feed, the queue cleared), and its continuation must then touch nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
