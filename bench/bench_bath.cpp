// A bath of modules calibrated on one line, beside the same modules calibrated one after
// another, in virtual time over the test world's simulated line (figures of line time, not of
// the machine): the modules read 25.0 °C plus their own error (-2.0 ... +2.0 °C) and noise of a
// tenth, the stable window of ten readings within 0.2 °C, one update a second, as
// `tqm8lk-cli calibrate` drives them (RunBath over Link). Beside the bath stand the same
// modules calibrated one after another and one module alone; the target is 1.5 times one
// module. Each module makes 29 requests (four settings reads, ten readings twice, the write,
// four settings reads back): at 9600 baud 32 of them nearly fill the line by themselves, so there
// the bath cannot be much faster than the line (docs/performance.md has the arithmetic).
//
//   bench_bath
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "bench/bench_util.h"
#include "tests/calibration/bath_world.h"

namespace {

using tqm::testing::BathWorld;

std::int16_t ErrorOf(std::size_t i) {
    return static_cast<std::int16_t>(static_cast<int>(i * 7 % 41) - 20);
}

struct Run {
    std::uint64_t ms = 0;
    int passed = 0;
    std::size_t requests = 0;
};

// Modules first..first+count-1 (by position) in one bath.
Run Bath(std::int32_t baud, std::size_t first, std::size_t count) {
    BathWorld w;
    w.baud = baud;
    std::vector<std::uint8_t> stations;
    for (std::size_t i = first; i < first + count; ++i) {
        w.add(static_cast<std::uint8_t>(i + 1), ErrorOf(i));
        stations.push_back(static_cast<std::uint8_t>(i + 1));
    }
    Run r;
    r.ms = w.calibrate(stations, BathWorld::Reference(25.0));
    for (std::size_t i = 0; i < w.bath->size(); ++i)
        r.passed += w.bath->calibration(i).result().end.passed() ? 1 : 0;
    r.requests = w.written();
    return r;
}

std::string Seconds(std::uint64_t ms) {
    return tqm::bench::Fixed(static_cast<double>(ms) / 1000.0, 1) + " s";
}

void Compare(std::int32_t baud, std::size_t count) {
    const Run bath = Bath(baud, 0, count);
    Run sequence;
    for (std::size_t i = 0; i < count; ++i) {
        const Run one = Bath(baud, i, 1);
        sequence.ms += one.ms;
        sequence.passed += one.passed;
    }
    const Run one = Bath(baud, 0, 1);
    const std::string line = std::to_string(baud) + " 8N1";
    tqm::bench::PrintRow("10",
                         "calibrate: a bath of " + std::to_string(count) + " modules at " + line +
                             " (" + std::to_string(bath.passed) + " passed, " +
                             std::to_string(bath.requests) + " requests)",
                         Seconds(bath.ms) + " (virtual)",
                         std::to_string(count) + " in sequence: " + Seconds(sequence.ms) +
                             "; one: " + Seconds(one.ms),
                         "<= 1.5 x one (" + Seconds(one.ms * 3 / 2) + ")",
                         tqm::bench::Verdict(bath.ms * 2 <= one.ms * 3));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const std::int32_t baud : {9600, 19200})
        for (const std::size_t count : {8, 32})
            Compare(baud, count);
    return 0;
}
