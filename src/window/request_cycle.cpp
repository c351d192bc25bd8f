#include "window/request_cycle.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "rtu/frame_helpers.h"
#include "serial/ccomm.h"
#include "serial/tick_clock.h"
#include "serial/timer.h"
#include "window/dialogs.h"
#include "window/monitor_log.h"

namespace tqm {

namespace {

// A pseudo-terminal or USB adapter hands one frame over in pieces, with gaps set by the system
// and the adapter's latency timer (16 ms on FTDI chips) rather than the line: bytes that make
// no frame end only after this much silence.
constexpr std::uint64_t kSilenceFloorUs = 20000;

constexpr const char* kSentLabel = QT_TRANSLATE_NOOP("frmMain", "发送: ");
constexpr const char* kReceivedLabel = QT_TRANSLATE_NOOP("frmMain", "接收: ");

QString Line(const char* label, const Bytes& frame) {
    return QCoreApplication::translate("frmMain", label) + QStringLiteral("\r\n") +
           GetHEXString(frame);
}

}  // namespace

RequestCycle::RequestCycle(Timer& timer1, TickClock& clock, Dialogs& dialogs, MonitorLog& monitor)
    : timer1_(timer1),
      clock_(clock),
      dialogs_(dialogs),
      monitor_(monitor),
      exchange_([this](const Bytes& frame) { return comm_ != nullptr && comm_->SendData(frame); }) {
    timer1_.setEnabled(false);
    tickConn_ = timer1_.Tick.connect([this] { Timer1_Tick(); });
    exchange_.Sent.connect([this](const Bytes& f) { Log(Line(kSentLabel, f)); });
    exchange_.SendFailed.connect([this](const Bytes& f) {
        Log(QCoreApplication::translate("RequestCycle", "发送失败: ") + QStringLiteral("\r\n") +
            GetHEXString(f));
    });
    exchange_.FrameReceived.connect(
        [this](const Bytes& f, LineExchange::FrameRole role) { LogFrame(f, role); });
    exchange_.Finished.connect([this](const Request&, const Outcome&) {
        if (!failureToSay_)
            return;
        const Outcome o = *failureToSay_;
        failureToSay_.reset();
        LogFailure(o);
    });
}

void RequestCycle::setScanning(bool on) {
    if (on == scanning_)
        return;
    scanning_ = on;
    ScanningChanged.raise(on);
}

RequestCycle::~RequestCycle() {
    Attach(nullptr);
    timer1_.Tick.disconnect(tickConn_);
    timer1_.setEnabled(false);
}

void RequestCycle::Attach(cComm* comm) {
    if (comm_ != nullptr) {
        comm_->Received.disconnect(receivedConn_);
        comm_->Closed.disconnect(closedConn_);
        comm_->OnLost.disconnect(lostConn_);
        exchange_.Reset(Outcome::Kind::Cancelled);
    }
    comm_ = comm;
    if (comm_ == nullptr) {
        Rearm();
        return;
    }
    receivedConn_ = comm_->Received.connect([this](const Bytes& bytes) {
        exchange_.Received(bytes, nowUs());
        Rearm();
    });
    // A closed port takes its requests and half-received bytes with it; what the next open
    // brings belongs to nobody waiting now.
    closedConn_ = comm_->Closed.connect([this] { Reset(Outcome::Kind::Cancelled); });
    // The loss is told after the close, which has ended the lost port's requests already. A
    // listener of the close may have opened a port again (a detection scan goes on with the
    // next one): the requests waiting now are that port's.
    lostConn_ = comm_->OnLost.connect([this] {
        if (!portOpen())
            Reset(Outcome::Kind::PortLost);
    });
}

bool RequestCycle::portOpen() const {
    return comm_ != nullptr && comm_->PortOpen();
}

std::uint64_t RequestCycle::nowUs() {
    const std::uint32_t tick = clock_.GetTickCount();
    if (clockStarted_)
        elapsedMs_ += std::uint32_t(tick - lastTick_);  // unsigned: right across the wrap
    clockStarted_ = true;
    lastTick_ = tick;
    return elapsedMs_ * 1000;
}

bool RequestCycle::Send(const Request& request, LineExchange::Done done) {
    if (!portOpen()) {
        dialogs_.Show(Dialogs::Icon::Information,
                      QCoreApplication::translate("frmMain", "串口未打开!"));
        return false;
    }
    Submit(request, std::move(done));
    return true;
}

std::uint64_t RequestCycle::Submit(const Request& request, LineExchange::Done done,
                                   std::uint32_t timeoutMs) {
    if (comm_ != nullptr)
        exchange_.setLine(comm_->CharUs(), kSilenceFloorUs);
    // A scan's request is the scan's to report, also when its outcome ends the scan and the
    // monitor is the window's again by the time the outcome's handler returns.
    const bool shown = !scanning_;
    const std::uint64_t id = exchange_.Submit(
        request,
        [this, shown, done = std::move(done)](const Outcome& o) {
            if (done)
                done(o);
            // Said once the frame that failed has been shown (the exchange's Finished).
            if (shown)
                failureToSay_ = o;
        },
        nowUs(), timeoutMs);
    Rearm();
    return id;
}

void RequestCycle::GiveUpIn(std::uint64_t id, std::uint32_t ms) {
    if (exchange_.GiveUpAt(id, nowUs() + std::uint64_t{ms} * 1000))
        Rearm();
}

void RequestCycle::Reset(Outcome::Kind why) {
    exchange_.Reset(why);
    Rearm();
}

void RequestCycle::Timer1_Tick() {
    timer1_.setEnabled(false);
    // A back-end that does not report arrivals is read by the serial object's poll, up to a
    // poll period late, and a reported arrival may wait in the event queue behind this tick:
    // a byte that has come by the deadline is an answer within the time-out.
    if (portOpen())
        comm_->ReadNow();
    exchange_.Advance(nowUs());
    Rearm();
}

void RequestCycle::Rearm() {
    const std::uint64_t next = exchange_.NextDeadlineUs();
    if (next == std::numeric_limits<std::uint64_t>::max()) {
        timer1_.setEnabled(false);
        return;
    }
    const std::uint64_t now = nowUs();
    // The tick clock counts milliseconds: round up, so the deadline has passed at the tick.
    const std::uint64_t waitMs = next > now ? (next - now + 999) / 1000 : 1;
    timer1_.setEnabled(false);
    timer1_.setInterval(static_cast<int>(std::min<std::uint64_t>(std::max<std::uint64_t>(waitMs, 1),
                                                                 std::numeric_limits<int>::max())));
    timer1_.setEnabled(true);
}

void RequestCycle::Log(const QString& text) {
    if (AllowMonitor && !scanning_)
        monitor_.Append(text);
}

void RequestCycle::LogFrame(const Bytes& frame, LineExchange::FrameRole) {
    // Every frame is shown as it came, an answer or not: what failed is said by the request's
    // own line after it.
    Log(Line(kReceivedLabel, frame));
}

void RequestCycle::LogFailure(const Outcome& o) {
    switch (o.kind) {
        case Outcome::Kind::Values:
        case Outcome::Kind::WriteFailed:  // its "发送失败: " line says it
        case Outcome::Kind::Cancelled:
        case Outcome::Kind::PortLost:  // the port panel says it
            return;
        case Outcome::Kind::TimedOut:
            Log(QCoreApplication::translate("RequestCycle", "无应答"));
            return;
        case Outcome::Kind::CrcError:
            Log(QCoreApplication::translate("RequestCycle", "校验错误"));
            return;
        case Outcome::Kind::Unexpected:
            Log(QCoreApplication::translate("RequestCycle", "非预期的应答"));
            return;
        case Outcome::Kind::Exception:
            Log(QCoreApplication::translate("RequestCycle", "异常应答: %1")
                    .arg(QString::number(o.exception, 16)
                             .rightJustified(2, QLatin1Char('0'))
                             .toUpper()));
            return;
    }
}

}  // namespace tqm
