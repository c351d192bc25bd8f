#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "exchange/line_exchange.h"
#include "rtu/bytes.h"
#include "serial/event.h"

namespace tqm {

class cComm;
class Dialogs;
class MonitorLog;
class TickClock;
class Timer;

// The window's exchanges with the module. Every request goes through one LineExchange: it
// waits in the queue until the line is free and quiet, its reply is matched to it and handed to
// the one who asked (a group's button, the trend's timed read, a detection try), and every
// frame on the line is written to the monitor: "发送: " and the request, "接收: " and each frame
// received (an answer, an auto-sent frame, one that failed or that nobody asked for), and a
// line for a request that met no answer.
//
// The serial object's bytes come in as they are read; Timer1 is the exchange's one timer,
// armed for its next deadline (the end of a burst, a time-out, the quiet before a send).
class RequestCycle {
  public:
    RequestCycle(Timer& timer1, TickClock& clock, Dialogs& dialogs, MonitorLog& monitor);
    ~RequestCycle();
    RequestCycle(const RequestCycle&) = delete;
    RequestCycle& operator=(const RequestCycle&) = delete;

    // Whether requests and replies are written to the monitor (from Load on).
    bool AllowMonitor = false;

    // The serial object requests go out on and replies come from; null detaches it.
    void Attach(cComm* comm);
    cComm* comm() const { return comm_; }
    bool portOpen() const;

    // A request of the window: with the port open it is queued and `done` gets its outcome;
    // otherwise "串口未打开!" is shown and false returned.
    bool Send(const Request& request, LineExchange::Done done);
    // A request whatever the window shows (a detection try); the port must be open. A time-out
    // of 0 is the exchange's default.
    std::uint64_t Submit(const Request& request, LineExchange::Done done,
                         std::uint32_t timeoutMs = 0);
    // The request ends with TimedOut `ms` from now at the latest, whatever the line brings
    // (LineExchange::GiveUpAt).
    void GiveUpIn(std::uint64_t id, std::uint32_t ms);
    // Every request ends with `why` and whatever the line held is dropped.
    void Reset(Outcome::Kind why);

    // While a detection scan owns the line, its own lines stand in the monitor instead.
    void setScanning(bool on);
    bool scanning() const { return scanning_; }
    // A detection scan took the line or gave it back (the window's buttons that send wait
    // meanwhile).
    Event<bool> ScanningChanged;

    LineExchange& exchange() { return exchange_; }
    // Timer1's tick: the exchange's deadline has come. What has arrived by now is read first.
    void Timer1_Tick();

    // Microseconds now, on the tick clock's count (which wraps every 49 days).
    std::uint64_t nowUs();

  private:
    void Log(const QString& text);
    void LogFrame(const Bytes& frame, LineExchange::FrameRole role);
    void LogFailure(const Outcome& outcome);
    void Rearm();

    Timer& timer1_;
    TickClock& clock_;
    Dialogs& dialogs_;
    MonitorLog& monitor_;
    LineExchange exchange_;
    cComm* comm_ = nullptr;
    int receivedConn_ = 0;
    int closedConn_ = 0;
    int lostConn_ = 0;
    int tickConn_ = 0;
    bool scanning_ = false;
    // The outcome of a request whose failure the monitor is to tell, until its frame is shown.
    std::optional<Outcome> failureToSay_;
    std::uint32_t lastTick_ = 0;
    std::uint64_t elapsedMs_ = 0;
    bool clockStarted_ = false;
};

}  // namespace tqm
