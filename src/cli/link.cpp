#include "cli/link.h"

#include <algorithm>

#include "serial/baud_table.h"

namespace tqm {

namespace {
// How often a wait looks at the port: short against a character at 115200 baud (87 us) would
// cost CPU for nothing; 200 us keeps a reply's end within a fraction of a millisecond.
constexpr std::uint64_t kPollUs = 200;
// Modbus RTU frames are at most 256 bytes.
constexpr std::size_t kMaxFrame = 256;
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
    return true;
}

void Link::Close() {
    if (port_ != 0)
        serial_.sio_close(port_);
    port_ = 0;
}

std::uint64_t Link::CharUs() const {
    return static_cast<std::uint64_t>(line_.BitsPerByte()) * 1000000U /
           static_cast<std::uint64_t>(std::max(line_.baud, 1));
}

std::uint64_t Link::SilenceUs() const {
    // 3.5 characters, but never less than kMinSilenceUs: a pseudo-terminal or a USB adapter
    // hands the bytes of one reply over in bursts, and the gaps between them follow the
    // system's scheduling and the adapter's latency timer (16 ms by default on FTDI chips), not
    // the line. On a busy two-core machine a simulator's reply at 9600 baud showed gaps of more
    // than 3.6 ms inside one frame. A reply of the expected length ends at once all the same,
    // so the floor costs time only for a reply that is cut short or garbled.
    return std::max<std::uint64_t>(CharUs() * 7 / 2, kMinSilenceUs);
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
    Bytes dropped;
    Pull(dropped);
}

Link::Result Link::Exchange(const Request& request, std::uint32_t timeoutMs) {
    Result r;
    Drain();
    const Bytes frame = Frame(request);
    if (serial_.sio_write(port_, reinterpret_cast<const char*>(frame.data()),
                          static_cast<int>(frame.size())) != static_cast<int>(frame.size())) {
        r.outcome = Result::Outcome::WriteFailed;
        return r;
    }
    // The write returns once the bytes are handed over; they are on the wire for a while yet.
    const std::uint64_t start = clock_.NowUs();
    const std::uint64_t deadline =
        start + CharUs() * frame.size() + static_cast<std::uint64_t>(timeoutMs) * 1000U;
    std::uint64_t lastByteAt = 0;
    for (;;) {
        const std::size_t before = r.frame.size();
        if (!Pull(r.frame)) {
            r.outcome = Result::Outcome::PortLost;
            return r;
        }
        const std::uint64_t now = clock_.NowUs();
        if (r.frame.size() != before)
            lastByteAt = now;
        // A line that never stops talking (noise) ends the wait too.
        if (ReplyComplete(request, r.frame) || r.frame.size() > kMaxFrame)
            break;
        if (!r.frame.empty() && now - lastByteAt >= SilenceUs())
            break;
        if (r.frame.empty() && now >= deadline)
            return r;
        const std::uint64_t until = r.frame.empty() ? deadline : lastByteAt + SilenceUs();
        clock_.SleepUs(std::min(kPollUs, until > now ? until - now : 1));
    }
    r.reply = ParseReply(request, r.frame);
    r.outcome = Result::Outcome::Answered;
    return r;
}

Bytes Link::Listen(std::uint32_t waitMs, bool& lost) {
    Bytes got;
    lost = false;
    const std::uint64_t deadline = clock_.NowUs() + static_cast<std::uint64_t>(waitMs) * 1000U;
    std::uint64_t lastByteAt = 0;
    for (;;) {
        const std::size_t before = got.size();
        if (!Pull(got)) {
            lost = true;
            return got;
        }
        const std::uint64_t now = clock_.NowUs();
        if (got.size() != before)
            lastByteAt = now;
        if ((!got.empty() && now - lastByteAt >= SilenceUs()) || got.size() > kMaxFrame)
            return got;
        if (got.empty() && now >= deadline)
            return got;
        const std::uint64_t until = got.empty() ? deadline : lastByteAt + SilenceUs();
        clock_.SleepUs(std::min(kPollUs, until > now ? until - now : 1));
    }
}

}  // namespace tqm
