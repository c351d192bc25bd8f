#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tqm {

// The adapter between a PC's port and the modules' line, as technicians meet them: a USB chip
// that batches what it receives, a 2-wire converter that hears its own transmitter, one that
// drives the line only while RTS is up. The ideal adapter (the default) does none of that. No
// I/O and no clock: the test world's simulated ports and tqm8lk-sim both time their bytes by it.
struct AdapterModel {
    // An FTDI-like latency timer: received bytes are held until latencyMs after the first byte
    // held, or until kLatencyBatch of them wait, then handed over at once. 0: every byte as it
    // arrives.
    std::uint32_t latencyMs = 0;
    // Every byte the PC sends comes back to it as it leaves (a receiver not disabled while
    // sending), through the latency timer like any other.
    bool echo = false;
    // The adapter drives the line only while RTS is up, and hears it only while RTS is down.
    bool rtsDriven = false;

    static constexpr std::size_t kLatencyBatch = 62;

    bool ideal() const { return latencyMs == 0 && !echo && !rtsDriven; }
    // When bytes that reach the adapter at `wireUs` (in order, none earlier than the one before)
    // reach the PC.
    std::vector<std::uint64_t> DeliveryUs(const std::vector<std::uint64_t>& wireUs) const;
};

// A module's turnaround varies: reply number `n` of a module seeded with `seed` waits this many
// milliseconds more than its fixed turnaround, 0 ... maxMs, spread evenly and the same on every
// run.
std::uint32_t TurnaroundJitterMs(std::uint32_t seed, std::uint64_t n, std::uint32_t maxMs);

}  // namespace tqm
