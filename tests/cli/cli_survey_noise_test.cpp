// The survey on a noisy line, in virtual time: it ends within the time it announced, or says,
// as soon as it knows, why it will take longer and by how much, and then ends within that.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "cli_world.h"

namespace tqm::testing {
namespace {

// The most the survey said it takes, from what it printed on stderr: the first phase and each
// sweep ("at most N s"), each module found ("at most N s more for each module found", for each
// station that answered), and each time it said it grows ("N s more than said").
double Said(const QString& err) {
    double s = 0;
    static const QRegularExpression atMost(
        QStringLiteral("at most ([0-9.]+) s( \\(|, and at most ([0-9.]+) s more for each)"));
    double eachModule = 0;
    for (auto it = atMost.globalMatch(err); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        s += m.captured(1).toDouble();
        if (!m.captured(3).isEmpty())
            eachModule = m.captured(3).toDouble();
    }
    static const QRegularExpression answered(QStringLiteral("station \\d+: \\d+ requests, [1-9]"));
    s += eachModule * static_cast<double>(err.count(answered));
    static const QRegularExpression grows(QStringLiteral("takes ([0-9.]+) s more than said"));
    for (auto it = grows.globalMatch(err); it.hasNext();)
        s += it.next().captured(1).toDouble();
    return s;
}

struct NoiseCase {
    const char* name;
    std::uint64_t periodMs;  // the noise this often; 0: a quiet line
    Bytes bytes;
    bool grows;  // whether the survey must say it takes longer than it said first
};

void PrintTo(const NoiseCase& k, std::ostream* os) {
    *os << k.name;
}

class CliSurveyOnANoisyLine : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(CliSurveyOnANoisyLine, EndsWithinWhatItSaid) {
    const NoiseCase& k = GetParam();
    CliWorld w;
    w.ports.addPort(1);
    w.joined(1, At(9600, 7));
    if (k.periodMs > 0)
        w.ports.setNoise(1, k.periodMs, k.bytes);
    const std::uint64_t start = w.sched.now();
    w.run({"survey", "COM1", "--baud", "9600", "--parity", "none", "--stop", "1"});
    const double tookS = static_cast<double>(w.sched.now() - start) / 1000;
    EXPECT_LE(tookS, Said(w.err)) << w.err.toStdString();
    EXPECT_EQ(w.err.contains(QStringLiteral("s more than said, at most ")), k.grows)
        << w.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Noise, CliSurveyOnANoisyLine,
    ::testing::Values(NoiseCase{"Quiet", 0, {}, false},
                      // Never quiet for 3.5 characters: the probe's
                      // garbled answer makes the sweep's wait long, and
                      // that estimate holds.
                      NoiseCase{"NeverQuiet", 2, {0x5A}, false},
                      NoiseCase{"Bursts", 40, {0x13, 0x37, 0xA5}, true},
                      NoiseCase{"LongBursts", 25, {0xC3, 0x00, 0xFF, 0x81, 0x7E}, true}),
    [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tqm::testing
