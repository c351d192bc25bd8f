#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "config/temperature_trend.h"
#include "rtu/bytes.h"
#include "serial/event.h"

namespace tqm {

class ClickTable;
class Dialogs;
class PortPanel;
class RequestCycle;
class TickClock;
class Timer;

// The temperature a CRC-checked frame carries, in °C (NaN for the sensor's error value), or
// nothing when it carries none. A frame that answers a request (one went out shortly before)
// carries the temperature only when the request was the temperature read (kind 2,
// "ss 03 02 TH TL"). A frame the module sent by itself (auto-send) is a read reply of the
// temperature register ("ss 03 02 TH TL", protocol 1) or of registers 0x0000-0x0004
// ("ss 03 0A TH TL ...", protocol 2): both carry it at positions 3 and 4.
std::optional<double> TemperatureOf(std::int32_t requestKind, const Bytes& frame,
                                    bool answersRequest);

// Feeds the trend: every temperature the window decodes becomes a sample at the wall-clock
// time it was taken; the trend window is asked to redraw at most every kRedrawMs; and 定时读取
// presses the temperature read button on an interval while the port is open.
//
// It listens to the request cycle and the port panel and presses a button through the click
// table; the tick clock tells an answer from a frame the module sent by itself.
class TrendFeed {
  public:
    static constexpr int kRedrawMs = 100;  // at most 10 frames a second
    static constexpr int kMinPollSeconds = 1;
    static constexpr int kMaxPollSeconds = 3600;
    // A frame handled within this time after a request was sent is taken as its answer. The
    // slowest answer the window takes whole is about 1.5 s after the request (a split reply
    // at 300 baud and the 300 ms reply timer); an auto-send interval is at least 1 s, but an
    // auto-sent frame is only mistaken for an answer while a request waits for one.
    static constexpr std::uint32_t kAnswerWindowMs = 2000;
    using WallClock = std::function<qint64()>;  // milliseconds since the epoch

    // What the feed uses of the window.
    struct Window {
        RequestCycle& requests;
        ClickTable& clicks;
        PortPanel& panel;
        TickClock& clock;
        Dialogs& dialogs;
    };

    // pollTimer and redrawTimer belong to the feed from now on (it sets and enables them).
    TrendFeed(Window window, Timer& pollTimer, Timer& redrawTimer);
    ~TrendFeed();
    TrendFeed(const TrendFeed&) = delete;
    TrendFeed& operator=(const TrendFeed&) = delete;

    TemperatureTrend& model() { return model_; }
    const TemperatureTrend& model() const { return model_; }

    // 定时读取 on (every `seconds`, clamped to 1 … 3600) or off. Turning it on needs an open
    // port: otherwise it says "串口未打开!" and stays off (returns false).
    bool setPolling(bool on, int seconds);
    bool polling() const;
    int pollSeconds() const { return pollSeconds_; }

    // A sample came (at most one Redraw per kRedrawMs follows), polling was switched on or off.
    Event<> Redraw;
    Event<> PollingChanged;

    void setWallClock(WallClock clock) { clock_ = std::move(clock); }
    qint64 now() const { return clock_(); }

  private:
    void Take(const Bytes& frame);
    void PollTick();
    void RedrawTick();
    void StopPolling();

    Window w_;
    Timer& poll_;
    Timer& redraw_;
    WallClock clock_;
    TemperatureTrend model_;
    int pollSeconds_ = 2;
    bool awaiting_ = false;
    std::uint32_t sentAt_ = 0;
    int sentConn_ = 0;
    int acceptedConn_ = 0;
    int closedConn_ = 0;
    int pollConn_ = 0;
    int redrawConn_ = 0;
};

}  // namespace tqm
