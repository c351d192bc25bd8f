#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace tqm {

// Whether the adapter returns what is sent (a 2-wire converter whose receiver stays on).
enum class EchoMode {
    Auto,  // found out from the answers: the request's own bytes coming back first
    On,    // always: the first copy of the request's bytes is its echo
    Off,   // never: every byte that comes is the line's
};

// What the exchange has learned of one station, for a front end to show.
struct StationTiming {
    std::uint8_t station = 0;
    std::size_t answers = 0;  // answers timed since the port was opened
    // From a request's end to the first byte of its answer, over the recent answers.
    std::uint64_t medianTurnaroundUs = 0;
    std::uint64_t worstTurnaroundUs = 0;
    // The longest an answer's bytes were seen held back and handed over in one lump (at least
    // what a USB adapter's latency timer adds): the bytes of the lump but the last, at the
    // line's character time.
    std::uint64_t heldUs = 0;
    // The time-out its next request gets.
    std::uint64_t timeoutUs = 0;
};

// What the exchange has learned of its line.
struct LineTiming {
    EchoMode echoMode = EchoMode::Auto;
    enum class Echo { Unknown, Seen, NotSeen } echo = Echo::Unknown;
    std::size_t echoesDropped = 0;
    std::uint64_t ceilingUs = 0;
    std::vector<StationTiming> stations;  // by station address
};

// Each station's recent turnarounds and what they say a request to it needs. Pure data: the
// exchange records what it measured and asks for a time-out.
class LineLearning {
  public:
    // Recent answers kept per station: enough for a high percentile, few enough to follow a
    // module that changed.
    static constexpr std::size_t kRing = 16;
    // Over the high percentile of the recent turnarounds: half of it again, and this much,
    // for the system's own delays (a pseudo-terminal on a busy machine, a USB round trip).
    static constexpr std::uint64_t kMarginUs = 50000;
    // Answers a station gives before its own time is trusted: one quick answer says little of a
    // module whose turnaround wanders.
    static constexpr std::size_t kTrustAfter = 3;

    void Record(std::uint8_t station, std::uint64_t turnaroundUs, std::uint64_t heldUs);
    // A station that failed to answer in its learned time is asked at the ceiling again.
    void Forget(std::uint8_t station);
    void Clear() { stations_.clear(); }
    bool Heard(std::uint8_t station) const;
    // The slowest of the station's recent turnarounds; 0 when none is kept.
    std::uint64_t WorstUs(std::uint8_t station) const;

    // A request's time-out after it has gone out: the ceiling for a station not heard from
    // kTrustAfter times since it was last forgotten; else its answer's characters (`replyUs`) and
    // what the station has shown it needs, never below `minimumUs` nor above the ceiling.
    std::uint64_t TimeoutUs(std::uint8_t station, std::uint64_t replyUs, std::uint64_t minimumUs,
                            std::uint64_t ceilingUs) const;
    // Per station, in address order; timeoutUs as TimeoutUs gives it for a one-register read.
    std::vector<StationTiming> Stations(std::uint64_t replyUs, std::uint64_t minimumUs,
                                        std::uint64_t ceilingUs) const;

  private:
    struct Ring {
        std::array<std::uint64_t, kRing> turnaroundUs{};
        std::size_t next = 0;
        std::size_t filled = 0;
        std::size_t answers = 0;
        std::uint64_t heldUs = 0;
        std::vector<std::uint64_t> Sorted() const;
    };
    std::map<std::uint8_t, Ring> stations_;
};

}  // namespace tqm
