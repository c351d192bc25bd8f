#pragma once

// A line for the exchange core's tests: bytes handed in at chosen microseconds, the writes noted.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exchange/line_exchange.h"
#include "support/reference_crc.h"

namespace tqm {

using Role = LineExchange::FrameRole;
using Kind = Outcome::Kind;

// 9600 baud, 8N1: a character is 1042 us; the request of 8 bytes is on the wire for 8336 us.
constexpr std::uint64_t kCharUs = 1042;
constexpr std::uint64_t kRequestWireUs = 8 * kCharUs;

inline Bytes WithCrc(Bytes body) {
    return testing::WithReferenceCrc(std::move(body));
}
inline Bytes ReadReply(std::uint8_t station, std::uint16_t v) {
    return WithCrc({station, 0x03, 0x02, std::uint8_t(v >> 8), std::uint8_t(v & 0xFF)});
}
// Protocol 2: registers 0-4 (temperature, address, update time, baud, offset).
inline Bytes FiveRegisters(std::uint8_t station, std::uint16_t temperature) {
    return WithCrc({station, 0x03, 0x0A, std::uint8_t(temperature >> 8),
                    std::uint8_t(temperature & 0xFF), 0, station, 0, 1, 0, 5, 0, 0});
}
inline Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One line: what was written, every frame seen, every auto-sent sample, every outcome.
struct Line {
    std::vector<Bytes> written;
    bool writeWorks = true;
    LineExchange ex{[this](const Bytes& f) {
        written.push_back(f);
        return writeWorks;
    }};
    std::vector<std::pair<Bytes, Role>> frames;
    std::vector<AutoSentFrame> samples;
    std::vector<Outcome> outcomes;
    std::uint64_t now = 0;

    Line() {
        ex.setLine(kCharUs, 20000);
        ex.FrameReceived.connect([this](const Bytes& f, Role r) { frames.push_back({f, r}); });
        ex.AutoSent.connect([this](const AutoSentFrame& a) { samples.push_back(a); });
    }
    void submit(const Request& q, std::uint32_t timeoutMs = 0) {
        ex.Submit(
            q, [this](const Outcome& o) { outcomes.push_back(o); }, now, timeoutMs);
    }
    // Bytes arriving one by one at line speed from `at` on; time is advanced to each.
    void arrive(const Bytes& bytes, std::uint64_t at) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            to(at + (i + 1) * kCharUs);
            ex.Received({bytes[i]}, now);
        }
    }
    // Bytes handed over in one read at `at` (a USB adapter's packet).
    void arriveAtOnce(const Bytes& bytes, std::uint64_t at) {
        to(at);
        ex.Received(bytes, now);
    }
    // Moves time to `at`, calling Advance at every deadline on the way, as a timer would.
    void to(std::uint64_t at) {
        for (std::uint64_t d = ex.NextDeadlineUs(); d <= at; d = ex.NextDeadlineUs()) {
            now = std::max(now, d);
            ex.Advance(now);
            if (ex.NextDeadlineUs() == d)
                break;
        }
        now = std::max(now, at);
        ex.Advance(now);
    }
    std::vector<Role> roles() const {
        std::vector<Role> r;
        for (const auto& f : frames)
            r.push_back(f.second);
        return r;
    }
};

}  // namespace tqm
