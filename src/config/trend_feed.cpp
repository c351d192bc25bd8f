/*
 * Turns accepted serial frames into timestamped temperature samples and, on request, presses the
 * read button at an interval. Sent marks a request as outstanding, and the next Accepted frame
 * clears that mark and is decoded by TemperatureOf either as an answer or as a frame the module
 * sent unprompted. A decoded sample goes to the model and starts the redraw timer, which fires
 * once per batch. The poll timer runs apart from this: its results come back only through
 * Accepted, and it stops when the port closes.
 */
#include "config/trend_feed.h"
#include "config/control_names.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>

#include "config/click_table.h"
#include "config/dialogs.h"
#include "config/group_values.h"
#include "config/port_panel.h"
#include "config/request_cycle.h"
#include "serial/ccomm.h"
#include "serial/tick_clock.h"
#include "serial/timer.h"

namespace tqm {

namespace {

constexpr std::uint8_t kReadFunction = 0x03;
// Byte counts of the two auto-send protocols: the temperature alone, or registers 0-4.
constexpr std::uint8_t kOneRegister = 2;
constexpr std::uint8_t kFiveRegisters = 10;
// Address, function, byte count, the data, two CRC bytes.
constexpr std::size_t FrameLength(std::uint8_t byteCount) {
    // Two data bytes make a 7-byte frame, ten make 15.
    return 3 + std::size_t(byteCount) + 2;
}

double Celsius(std::uint8_t hi, std::uint8_t lo) {
    // The signed cast keeps readings below zero: FF 9C is 0xFF9C, which becomes -100 tenths, so
    // -10.0.
    const auto tenths = static_cast<std::int16_t>(std::uint16_t(hi << 8 | lo));
    if (tenths == kSensorErrorTenths)
        return std::nan("");
    return tenths / 10.0;
}

}  // namespace

std::optional<double> TemperatureOf(std::int32_t requestKind, const Bytes& frame,
                                    bool answersRequest) {
    // The size test comes first because it makes the reads of frame[1] and frame[2] valid.
    if (frame.size() < FrameLength(kOneRegister) || frame[1] != kReadFunction)
        return std::nullopt;
    const std::uint8_t count = frame[2];
    if (frame.size() != FrameLength(count))
        return std::nullopt;
    if (answersRequest) {
        if (requestKind == kTemperature && count == kOneRegister)
            return Celsius(frame[3], frame[4]);
        // A reply to another request may have the same shape but hold a different register, so it
        // must not become a sample.
        return std::nullopt;
    }
    if (count == kOneRegister || count == kFiveRegisters)
        return Celsius(frame[3], frame[4]);
    return std::nullopt;
}

TrendFeed::TrendFeed(Window window, Timer& pollTimer, Timer& redrawTimer)
    : w_(window),
      poll_(pollTimer),
      redraw_(redrawTimer),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    poll_.setEnabled(false);
    redraw_.setEnabled(false);
    redraw_.setInterval(kRedrawMs);
    sentConn_ = w_.requests.Sent.connect([this](const Bytes&) {
        awaiting_ = true;
        sentAt_ = w_.clock.GetTickCount();
    });
    acceptedConn_ = w_.requests.Accepted.connect([this](const Bytes& f) { Take(f); });
    closedConn_ = w_.panel.PortClosed.connect([this] { StopPolling(); });
    pollConn_ = poll_.Tick.connect([this] { PollTick(); });
    redrawConn_ = redraw_.Tick.connect([this] { RedrawTick(); });
}

TrendFeed::~TrendFeed() {
    w_.requests.Sent.disconnect(sentConn_);
    w_.requests.Accepted.disconnect(acceptedConn_);
    w_.panel.PortClosed.disconnect(closedConn_);
    poll_.Tick.disconnect(pollConn_);
    redraw_.Tick.disconnect(redrawConn_);
    poll_.setEnabled(false);
    redraw_.setEnabled(false);
}

void TrendFeed::Take(const Bytes& frame) {
    // The tick count wraps after 49 days; the unsigned difference does not care.
    const bool answers =
        awaiting_ && std::uint32_t(w_.clock.GetTickCount() - sentAt_) <= kAnswerWindowMs;
    // Cleared for every accepted frame, with or without a temperature, so one request accounts for
    // at most one answer.
    awaiting_ = false;
    const std::optional<double> t = TemperatureOf(w_.requests.RequestKind, frame, answers);
    if (!t)
        return;
    // A sensor error arrives here as NaN, which still counts as a value, so it is added too.
    model_.Add(clock_(), *t);
    // The first sample after a quiet spell is drawn one interval later; samples meanwhile
    // share that frame.
    if (!redraw_.enabled())
        redraw_.setEnabled(true);
}

void TrendFeed::RedrawTick() {
    // Switched off before raising, so a sample added by a handler can start the next interval.
    redraw_.setEnabled(false);
    Redraw.raise();
}

bool TrendFeed::setPolling(bool on, int seconds) {
    // Stored even when polling is switched off or refused; 0 becomes 1 and 5000 becomes 3600.
    pollSeconds_ = std::clamp(seconds, kMinPollSeconds, kMaxPollSeconds);
    if (!on) {
        StopPolling();
        return true;
    }
    cComm* comm = w_.requests.comm();
    if (comm == nullptr || !comm->PortOpen()) {
        w_.dialogs.Show(Dialogs::Icon::Information,
                        QCoreApplication::translate("frmMain", "串口未打开!"));
        StopPolling();
        return false;
    }
    // A new interval while already polling takes effect without raising PollingChanged.
    const bool was = poll_.enabled();
    poll_.setInterval(pollSeconds_ * 1000);
    poll_.setEnabled(true);
    if (!was)
        PollingChanged.raise();
    return true;
}

bool TrendFeed::polling() const {
    return poll_.enabled();
}

void TrendFeed::StopPolling() {
    // Repeated stops raise nothing, so listeners hear only a real change from on to off.
    if (!poll_.enabled())
        return;
    poll_.setEnabled(false);
    PollingChanged.raise();
}

void TrendFeed::PollTick() {
    cComm* comm = w_.requests.comm();
    if (comm == nullptr || !comm->PortOpen()) {
        StopPolling();
        return;
    }
    // A detection scan owns the line; the poll waits for the next interval.
    if (w_.requests.RequestKind == kDetecting)
        return;
    w_.clicks.Press(names::kCommand8);
}

}  // namespace tqm
