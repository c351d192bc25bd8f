// tqm8lk-cli survey on simulated lines in virtual time: what it says before, the table, the JSON
// lines and its exit codes.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "sim/model/line_model.h"
#include "support/real_line_cases.h"
#include "tests/cli/cli_world.h"

namespace tqm::testing {
namespace {

// Address 1 has one module to itself and address 12 has two, whose replies collide. One line thus
// yields both a clean row and a shared one.
struct SurveyWorld : CliWorld {
    SurveyWorld() {
        ports.addPort(1);
        joined(1, At(9600, 1, 10));
        joined(1, At(9600, 12, 20));
        joined(1, At(9600, 12, 21));
    }
};

TEST(CliSurvey, SaysHowLongFirstThenPrintsTheTable) {
    SurveyWorld w;
    ASSERT_EQ(w.run({"survey", "COM1", "--baud", "9600"}), kExitOk) << w.err.toStdString();
    // Six settings at 9600 (three parities, one or two stop bits), each probe waiting up to the
    // default time-out; the sweep's wait from what the probe's (colliding) answers showed: the
    // modules' 5 ms and the 3.5 characters they keep quiet, to the first byte read, as the
    // exchange times station 1's own answers (its health line says the same 9.6 ms).
    EXPECT_TRUE(
        w.err.startsWith("survey: 6 settings to try, at most 6.1 s (1000 ms each at most); "
                         "then a sweep of addresses 1 ... 247 at each setting where "
                         "something answers, its wait learned from the answers\n"))
        << w.err.toStdString();
    EXPECT_TRUE(
        w.err.contains("survey: something answered at 9600 8N1; sweeping\n"
                       "survey: at 9600 8N1 the modules took 9.6 ms to answer: 14 ms an "
                       "address, at most 5.6 s, and at most 1.4 s more for each module "
                       "found\n"))
        << w.err.toStdString();
    EXPECT_TRUE(
        w.err.contains("station 1: 6 requests, 6 answers, 0 time-outs, 0 CRC errors, 0 "
                       "exceptions, 0 other; turnaround median 9.6 ms"))
        << w.err.toStdString();
    const QStringList lines = w.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << w.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("address  settings     id     sensor   temperature  verdict"));
    EXPECT_TRUE(lines[1].startsWith("1        9600 8N1     ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("DS18B20  ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("module          6 reads, all valid")) << lines[1].toStdString();
    EXPECT_TRUE(
        lines[2].startsWith("12       9600 8N1     -      -        -            shared "
                            "address  3 reads: 3 failed the CRC"))
        << lines[2].toStdString();
}

// The line's health at the end, per station found: its reads, what failed, how fast it answered.
TEST(CliSurvey, EndsWithEachStationsHealth) {
    SurveyWorld w;
    ASSERT_EQ(w.run({"survey", "COM1", "--baud", "9600", "--parity", "none", "--stop", "1"}),
              kExitOk);
    // Station 1: its sweep read and five identity reads, each after the module's 5 ms and the
    // 3.5 characters it keeps quiet; the two at 12 collide at every read.
    const QRegularExpression one(QStringLiteral(
        "survey: at 9600 8N1 station 1: 6 requests, 6 answers, 0 time-outs, 0 CRC errors, 0 "
        "exceptions, 0 other; turnaround median (8\\.[0-9]|9\\.[0-9]) ms, worst (8|9)\\.[0-9] "
        "ms; latency seen 0\\.0 ms, no echo, 0 unasked frames\n"));
    EXPECT_TRUE(one.match(w.err).hasMatch()) << w.err.toStdString();
    EXPECT_TRUE(
        w.err.contains("survey: at 9600 8N1 station 12: 3 requests, 0 answers, 0 time-outs, "
                       "3 CRC errors, 0 exceptions, 0 other; turnaround median 0.0 ms, "
                       "worst 0.0 ms; latency seen 0.0 ms, no echo, 0 unasked frames\n"))
        << w.err.toStdString();
    EXPECT_FALSE(w.err.contains("station 2:")) << "only stations found";
}

// Behind a 2-wire adapter that echoes: the health says so, one echo for each request.
TEST(CliSurvey, TheHealthTellsTheEchoSeen) {
    CliWorld w;
    w.ports.addPort(1);
    AdapterModel a;
    a.echo = true;
    w.ports.setAdapter(1, a);
    ModuleConfig c = At(9600, 5, 50);
    c.turnaroundMs = 30;
    w.joined(1, c);
    ASSERT_EQ(w.run({"survey", "COM1", "--baud", "9600", "--parity", "none", "--stop", "1"}),
              kExitOk)
        << w.err.toStdString();
    const QRegularExpression health(QStringLiteral(
        "survey: at 9600 8N1 station 5: ([0-9]+) requests, \\1 answers, 0 time-outs, 0 CRC "
        "errors, 0 exceptions, 0 other; turnaround median 3[0-9]\\.[0-9] ms, worst [0-9.]+ ms; "
        "latency seen 0\\.0 ms, echo seen \\1 times, 0 unasked frames\n"));
    EXPECT_TRUE(health.match(w.err).hasMatch()) << w.err.toStdString();
}

// Watching through a USB adapter with FTDI's 16 ms latency timer: the statistics say the answers
// were held back, at least as long as the six characters of each 7-byte answer that came in one
// lump with its last (6.3 ms at 9600; an ideal line shows 0.0).
TEST(CliWatchSeveral, TheStatisticsTellTheAdaptersLatency) {
    CliWorld w;
    w.ports.addPort(1);
    AdapterModel a;
    a.latencyMs = 16;
    w.ports.setAdapter(1, a);
    w.joined(1, At(9600, 3, 30));
    w.joined(1, At(9600, 4, 40));
    ASSERT_EQ(w.run({"watch", "COM1", "--address", "3,4", "--count", "4"}), kExitOk)
        << w.err.toStdString();
    for (const char* station : {"3", "4"}) {
        const QRegularExpression stats(
            QStringLiteral("station %1: 4 requests, 4 answers, .*; latency seen 6\\.[0-9] "
                           "ms, no echo, 0 unasked frames\n")
                .arg(QLatin1String(station)));
        EXPECT_TRUE(stats.match(w.err).hasMatch()) << w.err.toStdString();
    }
}

TEST(CliSurvey, JsonLinesOneRowEach) {
    SurveyWorld w;
    // Fixing the parity as well as the rate leaves fewer settings to probe; the rows found are the
    // same two addresses.
    ASSERT_EQ(w.run({"survey", "COM1", "--baud", "9600", "--parity", "none", "--json"}), kExitOk);
    const QStringList lines = w.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << w.out.toStdString();
    const QJsonObject one = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(one["address"].toInt(), 1);
    EXPECT_EQ(one["baud"].toInt(), 9600);
    EXPECT_EQ(one["parity"].toString(), "none");
    EXPECT_EQ(one["stop"].toInt(), 1);
    EXPECT_EQ(one["sensor"].toString(), "DS18B20");
    EXPECT_TRUE(one["temperature"].isDouble());
    // The expected ID is read straight from the simulated module's register, not over the line, so
    // it checks what the survey decoded.
    EXPECT_EQ(one["id"].toInt(), w.modules[0]->ReadRegister(0x0021, 0).value());
    EXPECT_EQ(one["verdict"].toString(), "module");
    const QJsonObject shared = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(shared["verdict"].toString(), "shared address");
    EXPECT_EQ(shared["crc_errors"].toInt(), 3);
    // No valid reply came from the shared address, so the key is absent rather than present with a
    // made-up value.
    EXPECT_FALSE(shared.contains("id"));
}

TEST(CliSurvey, CtrlCStopsBeforeTheNextRequestAndPrintsWhatWasRead) {
    SurveyWorld w;
    std::size_t writtenAtStop = 0;
    // Six probes, then the sweep of addresses 1 ... 10 and address 1's five identity reads: the
    // interruption comes while the last of them waits for its answer.
    w.interrupted = [&] {
        if (w.written() < 6 + 10 + 5)
            return false;
        if (writtenAtStop == 0)
            writtenAtStop = w.written();
        return true;
    };
    EXPECT_EQ(w.run({"survey", "COM1", "--baud", "9600"}), kExitStopped);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: survey: stopped");
    EXPECT_EQ(w.written(), writtenAtStop);
    const QStringList lines = w.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << w.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("1        9600 8N1")) << lines[1].toStdString();
}

TEST(CliSurvey, ExitCodes) {
    // A port with no module on it: the line opens, but nothing answers.
    CliWorld empty;
    empty.ports.addPort(1);
    EXPECT_EQ(empty.run({"survey", "COM1", "--baud", "19200"}), kExitFailed);
    EXPECT_TRUE(empty.err.contains("survey: nothing answered at any setting\n"));
    EXPECT_EQ(empty.lastError(), "tqm8lk-cli: no module found");
    EXPECT_EQ(empty.run({"survey", "COM1", "--turnaround", "5000"}), kExitUsage);
    EXPECT_EQ(empty.lastError(), "tqm8lk-cli: --turnaround: '5000' is not 0 ... 1000 milliseconds");
    EXPECT_EQ(empty.run({"survey", "COM1", "--baud", "300"}), kExitUsage);
    // COM9 was not added to the ports, which has an exit code of its own, apart from bad usage and
    // from a silent line.
    EXPECT_EQ(empty.run({"survey", "COM9"}), kExitPort);
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// Five stations on one line, the third of them dead.
struct FiveStations : CliWorld {
    FiveStations() {
        ports.addPort(1);
        // The comparison sets the fault for station 9 alone; it is on the line but does not reply.
        for (const std::uint8_t a : {1, 7, 9, 20, 33})
            joined(1, At(9600, a, 100U + a)).Faults().silent = a == 9;
    }
};

TEST(CliWatchSeveral, PollsEachStationInTurnAndPrintsTheirStatistics) {
    FiveStations w;
    ASSERT_EQ(w.run({"watch", "COM1", "--address", "1,7,9,20,33", "--every", "0", "--count", "4"}),
              kExitOk)
        << w.err.toStdString();
    const QStringList lines = w.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << w.out.toStdString();
    EXPECT_EQ(lines[0], "time,station 1,station 7,station 9,station 20,station 33");
    for (int i = 1; i < 5; ++i) {
        const QStringList cols = lines[i].split(',');
        ASSERT_EQ(cols.size(), 6) << lines[i].toStdString();
        EXPECT_EQ(cols[3], "no reply");
        for (const int k : {1, 2, 4, 5})
            EXPECT_TRUE(cols[k].endsWith("°C") || cols[k].contains('.')) << cols[k].toStdString();
    }
    // Never two requests on the line at once: each one written reached the modules alone.
    EXPECT_EQ(w.ports.delivered(1).size(), 20u);
    EXPECT_EQ(w.ports.written(1).size(), 20u);
    const QStringList stats = w.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(stats.size(), 5) << w.err.toStdString();
    EXPECT_TRUE(stats[0].startsWith("station 1: 4 requests, 4 answers, 0 time-outs, 0 CRC errors"))
        << stats[0].toStdString();
    EXPECT_TRUE(stats[2].startsWith("station 9: 4 requests, 0 answers, 4 time-outs"))
        << stats[2].toStdString();
    EXPECT_TRUE(stats[2].endsWith(
        "turnaround median 0.0 ms, worst 0.0 ms; latency seen 0.0 ms, no echo, 0 unasked frames"));
    // The module's 5 ms, the 3.5 characters it needs to hear the request's end (3.6 ms) and
    // the virtual clock's whole milliseconds.
    EXPECT_TRUE(stats[4].contains("turnaround median 9.")) << stats[4].toStdString();
}

TEST(CliWatchSeveral, AsFastAsTheLineAllowsAndASilentStationAtTheCeiling) {
    // 40 answered reads (8 + 7 characters, 3.6 ms for the module to hear the end, 5 ms
    // turnaround, 3.6 ms of quiet: 28 ms) take 1.12 s; station 9 never answers, so it is never
    // given less than the ceiling: 10 time-outs of 8 characters and --timeout.
    for (const auto& [timeout, least, most] :
         {std::tuple<const char*, std::uint64_t, std::uint64_t>{"100", 2'000'000, 2'400'000},
          {"1000", 11'000'000, 11'400'000}}) {
        FiveStations w;
        const std::uint64_t start = w.lineClock.NowUs();
        ASSERT_EQ(w.run({"watch", "COM1", "--address", "1,7,9,20,33", "--every", "0", "--count",
                         "10", "--timeout", timeout}),
                  kExitOk);
        const std::uint64_t took = w.lineClock.NowUs() - start;
        EXPECT_LT(took, most) << timeout;
        EXPECT_GT(took, least) << timeout;
    }
}

TEST(CliWatchSeveral, AListOfAddressesIsForWatchOnly) {
    FiveStations w;
    EXPECT_EQ(w.run({"read", "COM1", "--address", "1,7"}), kExitUsage);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: --address: read takes one station address");
    EXPECT_EQ(w.run({"watch", "COM1", "--address", "1,1"}), kExitUsage);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: --address: 1 is listed twice");
    // Address 0 is the Modbus broadcast address, to which no station replies, so it cannot be
    // polled.
    EXPECT_EQ(w.run({"watch", "COM1", "--address", "1,0"}), kExitUsage);
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// In a Modbus RTU frame byte 0 is the address and byte 1 the function code; 0x06 is Write Single
// Register. The size test comes first so that a frame of one byte or none is not read past its
// end.
bool AnyWrite(const std::vector<Bytes>& written) {
    return std::any_of(written.begin(), written.end(),
                       [](const Bytes& f) { return f.size() > 1 && f[1] == 0x06; });
}

// Four modules at three addresses: station 2 is the one to be moved, address 1 is taken by a
// single module and address 5 by two that answer at once. The index in modules follows the order
// of joining, so modules[1] is station 2.
struct ThreeOnALine : CliWorld {
    ThreeOnALine() {
        ports.addPort(1);
        joined(1, At(9600, 1, 11));
        joined(1, At(9600, 2, 12));
        joined(1, At(9600, 5, 15));
        joined(1, At(9600, 5, 16));  // two on one address
    }
};

TEST(CliReaddress, MovesTheModuleToAFreeAddressAndReadsItBackThere) {
    ThreeOnALine w;
    // Read before the move and directly from the module, to compare with the ID the command
    // reports.
    const auto id = w.modules[1]->ReadRegister(0x0021, 0).value();
    ASSERT_EQ(w.run({"readdress", "COM1", "--address", "2", "--to", "40"}), kExitOk)
        << w.err.toStdString();
    EXPECT_EQ(w.out, QStringLiteral("readdress: station 2 (ID %1) is now station 40\n").arg(id));
    // The module itself is asked for its address, so the test does not rest on the command's own
    // message; station 1 must be unaffected.
    EXPECT_EQ(w.modules[1]->Address(), 40);
    EXPECT_EQ(w.modules[0]->Address(), 1);
}

// One row of the table: the suffix of the test's name, the address passed to --to, and the message
// expected after the command's prefix.
struct Refusal {
    const char* name;
    const char* to;
    const char* says;
};

class CliReaddressRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(CliReaddressRefuses, AnAddressInUseAndWritesNothing) {
    ThreeOnALine w;
    EXPECT_EQ(w.run({"readdress", "COM1", "--address", "2", "--to", GetParam().to}), kExitFailed);
    EXPECT_EQ(w.lastError(), QString("tqm8lk-cli: readdress: ") + GetParam().says);
    // The target has to be checked before anything is sent to station 2: a write followed by an
    // undo would also leave the address at 2, but would show here.
    EXPECT_FALSE(AnyWrite(w.ports.written(1)));
    EXPECT_EQ(w.modules[1]->Address(), 2);
}

// A garbled reply counts as an address in use just as a valid one does. At address 5 two replies
// overlap and fail the CRC, and moving a third module there would make matters worse.
const Refusal kRefusals[] = {
    {"a_module", "1", "address 1 is in use: a module answers there"},
    {"two_modules_at_once", "5", "address 5 is in use: CRC error"},
};

// Names the cases by their text instead of their index. GoogleTest accepts only letters, digits
// and underscores here, hence the underscores in the table.
INSTANTIATE_TEST_SUITE_P(Table, CliReaddressRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliReaddress, NothingAtTheOldAddressOrABadNewOne) {
    ThreeOnALine w;
    // No module has address 9, so the command fails although 40 is free: the old address must
    // answer before a move.
    EXPECT_EQ(w.run({"readdress", "COM1", "--address", "9", "--to", "40"}), kExitFailed);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: readdress: station 9: no reply");
    EXPECT_EQ(w.run({"readdress", "COM1", "--address", "2", "--to", "248"}), kExitUsage);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: readdress: station addresses are 1 ... 247");
    // Moving a station to the address it already has, and leaving out --to, are both usage errors
    // rather than failures on the line.
    EXPECT_EQ(w.run({"readdress", "COM1", "--address", "2", "--to", "2"}), kExitUsage);
    EXPECT_EQ(w.run({"readdress", "COM1", "--address", "2"}), kExitUsage);
    // Checked after all four runs, since neither a missing station nor bad arguments may lead to a
    // write.
    EXPECT_FALSE(AnyWrite(w.ports.written(1)));
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// --- Slow modules: the sweep's wait is learned from the probe's answers ---

LineSettings Line(std::int32_t baud, ModuleParity parity = ModuleParity::None) {
    return LineSettings{baud, parity, 1, 8};
}

// The figures of a line the survey printed, in microseconds ("at most 6.1 s").
std::vector<std::uint64_t> SaidUs(const QString& text, const QString& pattern) {
    std::vector<std::uint64_t> us;
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    for (int i = 1; i <= m.lastCapturedIndex(); ++i)
        us.push_back(static_cast<std::uint64_t>(std::llround(m.captured(i).toDouble() * 1e6)));
    return us;
}

class CliSurveySlow : public ::testing::TestWithParam<SlowLine> {};

TEST_P(CliSurveySlow, FindsEveryModuleWithinItsEstimate) {
    const SlowLine& k = GetParam();
    CliWorld w;
    w.ports.addPort(1);
    for (const std::uint8_t a : {3, 17, 200}) {
        ModuleConfig c = At(k.line.baud, a, 500U + a);
        c.line = k.line;
        c.turnaroundMs = k.turnaroundMs;
        w.joined(1, c);
    }
    const std::uint64_t start = w.lineClock.NowUs();
    ASSERT_EQ(w.run({"survey", "COM1", "--baud", QString::number(k.line.baud), "--parity",
                     k.line.parity == ModuleParity::Odd ? "odd" : "none", "--stop", "1", "--json"}),
              kExitOk)
        << w.err.toStdString();
    const std::uint64_t took = w.lineClock.NowUs() - start;
    QList<int> found;
    for (const QString& line : w.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(o["verdict"].toString(), "module") << line.toStdString();
        EXPECT_TRUE(o.contains("id")) << line.toStdString();
        found << o["address"].toInt();
    }
    EXPECT_EQ(found, (QList<int>{3, 17, 200})) << w.err.toStdString();
    EXPECT_FALSE(w.err.contains("no address did")) << w.err.toStdString();
    // What it said it would take, it took at most: the probe, the sweep, three modules.
    const std::vector<std::uint64_t> probes =
        SaidUs(w.err, QStringLiteral("1 settings to try, at most ([0-9.]+) s"));
    const std::vector<std::uint64_t> sweep = SaidUs(
        w.err, QStringLiteral("at most ([0-9.]+) s, and at most ([0-9.]+) s more for each module"));
    ASSERT_EQ(probes.size(), 1u) << w.err.toStdString();
    ASSERT_EQ(sweep.size(), 2u) << w.err.toStdString();
    EXPECT_LE(took, probes[0] + sweep[0] + 3 * sweep[1]) << w.err.toStdString();
    // The sweep waited for what the modules need, not the ceiling: each silent address cost
    // little more than the turnaround.
    EXPECT_LE(sweep[0], 247 * (k.turnaroundMs * 1000 * 5 / 4 + 30000)) << w.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, CliSurveySlow, ::testing::ValuesIn(AllSlowLines()), SlowLineName);

// Behind the adapters technicians have: a latency timer that hands each answer over in one lump
// up to its period late, an echo of every request. The sweep's wait must cover both, or a late
// answer runs into the next address's read (a phantom station, a noisy line, reads lost).
class CliSurveyRealLine : public ::testing::TestWithParam<RealLine> {};

TEST_P(CliSurveyRealLine, FindsEveryModuleWithEveryReadValid) {
    const RealLine& k = GetParam();
    CliWorld w;
    w.ports.addPort(1);
    AdapterModel adapter;
    adapter.latencyMs = k.latencyMs;
    adapter.echo = k.echo;
    w.ports.setAdapter(1, adapter);
    for (const std::uint8_t a : {3, 17, 200}) {
        ModuleConfig c = At(9600, a, 700U + a);
        c.turnaroundMs = k.turnaroundMs;
        w.joined(1, c);
    }
    ASSERT_EQ(
        w.run({"survey", "COM1", "--baud", "9600", "--parity", "none", "--stop", "1", "--json"}),
        kExitOk)
        << w.err.toStdString();
    QList<int> found;
    for (const QString& line : w.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(o["verdict"].toString(), "module") << line.toStdString();
        EXPECT_TRUE(o.contains("id")) << line.toStdString();
        EXPECT_TRUE(o.contains("sensor")) << line.toStdString();
        EXPECT_EQ(o["reads"].toInt(), o["valid"].toInt()) << line.toStdString();
        EXPECT_EQ(o["crc_errors"].toInt(), 0) << line.toStdString();
        found << o["address"].toInt();
    }
    EXPECT_EQ(found, (QList<int>{3, 17, 200})) << w.err.toStdString();
    EXPECT_FALSE(w.err.contains("noisy")) << w.err.toStdString();
    EXPECT_FALSE(w.err.contains("no address did")) << w.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, CliSurveyRealLine, ::testing::ValuesIn(AllRealLines()),
                         RealLineName);

// A module that answers the broadcast and then no read of its own (it fell silent after the
// first phase): the survey says so, and what to try.
TEST(CliSurvey, SomethingAnsweredButNoAddressDidSaysWhatToTry) {
    CliWorld w;
    w.ports.addPort(1);
    ModuleConfig c = At(19200, 40);
    c.line = Line(19200, ModuleParity::Odd);
    c.turnaroundMs = 80;
    ModuleModel& m = w.joined(1, c);
    w.interrupted = [&] {
        if (w.written() == 2)  // the one probe answered, nothing after it
            m.Faults().silent = true;
        return false;
    };
    EXPECT_EQ(w.run({"survey", "COM1", "--baud", "19200", "--parity", "odd", "--stop", "1"}),
              kExitFailed);
    EXPECT_TRUE(
        w.err.contains("survey: something answered at 19200 8O1 but no address did: the "
                       "modules may need more time (try --turnaround 200)\n"))
        << w.err.toStdString();
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: no module found");
}

}  // namespace
}  // namespace tqm::testing
