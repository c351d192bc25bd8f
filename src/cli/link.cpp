#include "cli/link.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "serial/baud_table.h"

namespace tqm {

namespace {
// How often a wait looks at a port whose back-end cannot block on it: short against a character
// at 115200 baud (87 us) would cost CPU for nothing; 200 us keeps a reply's end within a
// fraction of a millisecond.
constexpr std::uint64_t kPollUs = 200;
// The longest one blocking wait: the loop around it looks at the line at least this often. A
// signal (Ctrl-C) ends a wait at once; half a second keeps a command that does not look at its
// interruption inside its waits answering it within that.
constexpr long kMaxWaitMs = 500;
}  // namespace

bool Link::Open(int port, const LineSettings& line, QString& why) {
    Close();
    const int rc = serial_.sio_open(port);
    if (rc != SIO_OK) {
        why = serial_.sio_lastError(port);
        if (why.isEmpty())
            why =
                rc == SIO_BADPORT ? QStringLiteral("no such port") : QStringLiteral("cannot open");
        serial_.sio_close(port);
        return false;
    }
    port_ = port;
    exchange_ = std::make_unique<LineExchange>([this](const Bytes& f) { return Transmit(f); });
    exchange_->setCeiling(ceilingMs_);
    exchange_->setEchoMode(echoMode_);
    exchange_->AutoSent.connect([this](const AutoSentFrame& a) {
        ++autoSentHeard_;
        AutoSent.raise(a);
    });
    unaskedHeard_ = 0;
    exchange_->FrameReceived.connect([this](const Bytes&, LineExchange::FrameRole role) {
        if (role != LineExchange::FrameRole::Reply)
            ++unaskedHeard_;
    });
    exchange_->FrameReceived.connect(
        [this](const Bytes& f, LineExchange::FrameRole role) { FrameReceived.raise(f, role); });
    exchange_->EchoDropped.connect([this](const Bytes& f) { EchoDropped.raise(f); });
    if (!Apply(line, why)) {
        Close();
        return false;
    }
    serial_.sio_flowctrl(port_, 0);
    serial_.sio_DTR(port_, 1);
    serial_.sio_RTS(port_, 1);
    Drain();
    return true;
}

bool Link::SetLine(const LineSettings& line, QString& why) {
    if (!Apply(line, why))
        return false;
    Drain();
    return true;
}

bool Link::Apply(const LineSettings& line, QString& why) {
    const std::int32_t code = GetBaudCode(line.baud);
    if (code < 0) {
        why = QStringLiteral("%1 baud is not supported by the serial layer").arg(line.baud);
        return false;
    }
    int mode = BIT_8 | (line.stopBits == 2 ? STOP_2 : STOP_1);
    if (line.parity == ModuleParity::Odd)
        mode |= P_ODD;
    else if (line.parity == ModuleParity::Even)
        mode |= P_EVEN;
    if (serial_.sio_ioctl(port_, code, mode) != SIO_OK) {
        why = serial_.sio_lastError(port_);
        if (why.isEmpty())
            why = QStringLiteral("the port refuses these line settings");
        return false;
    }
    line_ = line;
    // A pseudo-terminal or a USB adapter hands the bytes of one reply over in bursts, and the
    // gaps between them follow the system's scheduling and the adapter's latency timer (16 ms
    // by default on FTDI chips), not the line. On a busy two-core machine a simulator's reply at
    // 9600 baud showed gaps of more than 3.6 ms inside one frame. A reply of the expected length
    // ends at once all the same, so the floor costs time only for bytes that make no frame.
    exchange_->setLine(CharUs(), kMinSilenceUs);
    return true;
}

void Link::setCeiling(std::uint32_t ms) {
    ceilingMs_ = ms == 0 ? LineExchange::kDefaultTimeoutMs : ms;
    if (exchange_)
        exchange_->setCeiling(ceilingMs_);
}

void Link::setEchoMode(EchoMode mode) {
    echoMode_ = mode;
    if (exchange_)
        exchange_->setEchoMode(mode);
}

std::optional<std::uint64_t> Link::FirstByteAfterSentUs() const {
    if (!exchange_)
        return std::nullopt;
    const std::optional<std::uint64_t> began = exchange_->answerBeganUs();
    if (!began)
        return std::nullopt;
    return *began > sentUs_ ? *began - sentUs_ : 0;
}

LineTiming Link::Timing() const {
    return exchange_ ? exchange_->timing() : LineTiming{};
}

void Link::Close() {
    if (port_ != 0)
        serial_.sio_close(port_);
    port_ = 0;
    exchange_.reset();
}

std::uint64_t Link::CharUs() const {
    return line_.CharsUs();
}

bool Link::Pull(Bytes& into) {
    char buf[256];
    for (;;) {
        const int n = serial_.sio_read(port_, buf, sizeof buf);
        if (n < 0)
            return n != SIO_PORTLOST && n != SIO_BADPORT;
        if (n == 0)
            return true;
        into.insert(into.end(), buf, buf + n);
    }
}

void Link::Drain() {
    // What came before (at other settings, or before the port was ours) is no frame of this
    // line: the core forgets the bytes it holds too.
    Bytes dropped;
    Pull(dropped);
    exchange_->Reset(Outcome::Kind::Cancelled);
}

bool Link::Transmit(const Bytes& frame) {
    sentUs_ = clock_.NowUs();
    const int n = serial_.sio_write(port_, reinterpret_cast<const char*>(frame.data()),
                                    static_cast<int>(frame.size()));
    writeLost_ = n == SIO_PORTLOST || n == SIO_BADPORT;
    return n == static_cast<int>(frame.size());
}

bool Link::Pump() {
    Bytes got;
    const bool alive = Pull(got);
    const std::uint64_t now = clock_.NowUs();
    if (!alive) {
        exchange_->Reset(Outcome::Kind::PortLost);
        return false;
    }
    if (!got.empty())
        exchange_->Received(got, now);
    exchange_->Advance(now);
    return true;
}

void Link::WaitUntilDue(std::uint64_t limitUs) {
    const std::uint64_t now = clock_.NowUs();
    const std::uint64_t until = std::min(exchange_->NextDeadlineUs(), limitUs);
    const std::uint64_t dueUs = until > now ? until - now : 0;
    // Rounded up: woken a little early, the loop would find nothing due and wait again.
    const long ms = static_cast<long>(std::min<std::uint64_t>((dueUs + 999) / 1000, kMaxWaitMs));
    if (dueUs > 0 && serial_.sio_wait(port_, ms) != SIO_BADPARM)
        return;
    clock_.SleepUs(std::clamp<std::uint64_t>(dueUs, 1, kPollUs));
}

Outcome Link::Exchange(const Request& request, std::uint32_t timeoutMs, std::uint32_t capMs) {
    std::optional<Outcome> result;
    if (!isOpen() || interrupted()) {
        Outcome closed;
        closed.kind = Outcome::Kind::Cancelled;
        return closed;
    }
    // What the port holds first: a frame still arriving keeps the request back until the line
    // is quiet, and bytes that came before the request are never taken for its reply.
    if (!Pump()) {
        Outcome lost;
        lost.kind = Outcome::Kind::PortLost;
        return lost;
    }
    writeLost_ = false;
    const std::uint64_t submittedUs = clock_.NowUs();
    const std::uint64_t id = exchange_->Submit(
        request, [&result](const Outcome& o) { result = o; }, submittedUs, timeoutMs);
    if (capMs > 0 && !result)
        exchange_->GiveUpAt(id, submittedUs + std::uint64_t{capMs} * 1000);
    while (!result) {
        if (!Pump())
            break;  // the request has ended as PortLost
        if (!result && interrupted())
            exchange_->Reset(Outcome::Kind::Cancelled);
        if (!result)
            WaitUntilDue(std::numeric_limits<std::uint64_t>::max());
    }
    if (result->kind == Outcome::Kind::WriteFailed && writeLost_)
        result->kind = Outcome::Kind::PortLost;
    return *result;
}

bool Link::Listen(std::uint64_t waitUs) {
    if (!isOpen())
        return false;
    const std::uint64_t heard = autoSentHeard_;
    const std::uint64_t deadline = clock_.NowUs() + waitUs;
    for (;;) {
        if (!Pump())
            return false;
        if (autoSentHeard_ != heard || clock_.NowUs() >= deadline || interrupted())
            return true;
        WaitUntilDue(deadline);
    }
}

LineEventsWatch::LineEventsWatch(Link& link, std::function<void()> echo,
                                 std::function<void()> unasked)
    : link_(link),
      echo_(link.EchoDropped.connect([echo = std::move(echo)](const Bytes&) { echo(); })),
      frame_(link.FrameReceived.connect(
          [unasked = std::move(unasked)](const Bytes&, LineExchange::FrameRole role) {
              if (role == LineExchange::FrameRole::Unasked)
                  unasked();
          })) {}

LineEventsWatch::~LineEventsWatch() {
    link_.EchoDropped.disconnect(echo_);
    link_.FrameReceived.disconnect(frame_);
}

}  // namespace tqm
