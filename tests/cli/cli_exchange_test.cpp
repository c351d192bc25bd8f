// tqm8lk-cli on the exchange core, in virtual time: reads planned in as few requests as the
// module allows, frames the module sends by itself never taken for a value, whatever the moment
// they come, and a scan that credits a rate only when it is answered twice.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <map>

#include "cli/command_util.h"
#include "cli/session.h"
#include "cli_world.h"
#include "module/registers.h"
#include "module/value_text.h"
#include "rtu/frame_helpers.h"
#include "support/desk_module.h"
#include "support/reference_crc.h"

namespace tqm::testing {
namespace {

Bytes WithCrc(Bytes body) {
    return WithReferenceCrc(std::move(body));
}

// An auto-sent frame as a module at `station` sends it: protocol 1 the temperature alone,
// protocol 2 registers 0-4.
Bytes AutoSentFrameOf(std::uint8_t station, bool protocol2, std::uint16_t temperature) {
    Bytes f{station, 0x03, std::uint8_t(protocol2 ? 10 : 2), std::uint8_t(temperature >> 8),
            std::uint8_t(temperature & 0xFF)};
    if (protocol2) {
        for (const std::uint16_t v :
             {std::uint16_t(station), std::uint16_t(1), std::uint16_t(5), std::uint16_t(0)}) {
            f.push_back(std::uint8_t(v >> 8));
            f.push_back(std::uint8_t(v & 0xFF));
        }
    }
    return WithCrc(f);
}

// The reads each request written asked for, as (register, count).
std::vector<ReadBlock> ReadsWritten(const CliWorld& w) {
    std::vector<ReadBlock> r;
    for (const Bytes& f : w.ports.written(1)) {
        if (f.size() == 8 && f[1] == 0x03)
            r.push_back({std::uint16_t(f[2] << 8 | f[3]), std::uint16_t(f[4] << 8 | f[5])});
    }
    return r;
}

std::string Show(const std::vector<ReadBlock>& blocks) {
    std::string s;
    for (const ReadBlock& b : blocks)
        s += "(" + std::to_string(b.start) + "," + std::to_string(b.count) + ")";
    return s;
}

std::vector<std::uint16_t> AllValueRegisters() {
    std::vector<std::uint16_t> regs;
    for (const RegisterInfo& r : RegisterMap()) {
        if (r.IsValue())
            regs.push_back(r.address);
    }
    return regs;
}

TEST(CliReadPlan, RunsOfRegistersInOneReadALoneOneWithANeighbour) {
    struct Case {
        std::vector<std::uint16_t> regs;
        std::vector<ReadBlock> blocks;
    };
    using namespace reg;
    const std::vector<Case> cases = {
        // Registers 0-4, 6-9, 0x0E-0x11 lie next to each other; the ID stands alone.
        {AllValueRegisters(), {{0, 5}, {6, 4}, {0x0E, 4}, {0x21, 1}}},
        {{kTemperature}, {{0, 1}}},
        {{kOffset}, {{3, 2}}},
        {{kOffset, kTemperature}, {{0, 5}}},
        {{kBaud, kParity}, {{3, 2}, {8, 2}}},
        {{kParity, kParity}, {{8, 2}}},
        {{kSensorType}, {{0x10, 2}}},
        {{kLedSwitch, kInterval}, {{6, 2}, {0x0F, 2}}},
        {{kRandomId}, {{0x21, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<ReadBlock> got = PlanReads(c.regs);
        EXPECT_EQ(Show(got), Show(c.blocks)) << "for " << c.regs.size() << " register(s)";
    }
}

// The lines `read` prints for the module's registers now, the temperature aside (it walks).
QStringList ExpectedLines(ModuleModel& m, std::uint64_t now,
                          const std::vector<const char*>& names) {
    QStringList lines;
    for (const char* name : names) {
        const RegisterInfo* r = FindRegister(QString::fromUtf8(name));
        lines << QStringLiteral("%1 = %2").arg(
            QLatin1String(r->name), FormatValueWithUnit(*r, *m.ReadRegister(r->address, now)));
    }
    return lines;
}

std::vector<const char*> AllValueNames() {
    std::vector<const char*> names;
    for (const RegisterInfo& r : RegisterMap()) {
        if (r.IsValue() && r.address != reg::kTemperature)
            names.push_back(r.name);
    }
    return names;
}

std::string Text(const QStringList& lines) {
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Every line but the temperature's, which must still read as a temperature of the desk.
void ExpectValues(const QString& out, const QStringList& expected, const std::string& where) {
    QStringList lines = out.trimmed().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("temperature = ")))
            continue;
        const QString t = lines.takeAt(i).mid(14).section(QLatin1Char(' '), 0, 0);
        bool ok = false;
        const double degrees = t.toDouble(&ok);
        EXPECT_TRUE(ok && degrees > 20 && degrees < 30)
            << where << ": temperature " << t.toStdString();
        break;
    }
    EXPECT_EQ(Text(lines), Text(expected)) << where;
}

TEST(CliRead, AsFewRequestsAsTheModuleAllowsAndTheSameValues) {
    struct Case {
        const char* name;
        bool autoSend;
        std::uint16_t protocol;  // 0: protocol 1, 1: protocol 2
        std::vector<const char*> names;
        std::vector<ReadBlock> reads;
    };
    const std::vector<Case> cases = {
        {"all, auto-send off", false, 0, {}, {{0, 5}, {6, 4}, {0x0E, 4}, {0x21, 1}}},
        // Protocol 1 frames have the shape of the ID's answer: it is asked until two agree.
        {"all, protocol 1 on", true, 0, {}, {{0, 5}, {6, 4}, {0x0E, 4}, {0x21, 1}, {0x21, 1}}},
        {"all, protocol 2 on", true, 1, {}, {{0, 5}, {6, 4}, {0x0E, 4}, {0x21, 1}}},
        // Alone, nothing says whether the module sends such frames.
        {"the ID alone", false, 0, {"id"}, {{0x21, 1}, {0x21, 1}}},
        {"offset and temperature", false, 0, {"offset", "temperature"}, {{0, 5}}},
        {"parity", true, 0, {"parity"}, {{8, 2}}},
    };
    for (const Case& c : cases) {
        CliWorld w;
        ModuleConfig config = DeskModule();
        config.autoSend = c.autoSend;
        config.intervalS = 30;
        config.protocol = c.protocol;
        ModuleModel& m = w.module(1, config);
        QStringList args = Args({"read", "COM1", "--address", "7"});
        for (const char* n : c.names)
            args << QString::fromUtf8(n);
        ASSERT_EQ(w.run(args), kExitOk) << c.name << ": " << w.err.toStdString();
        EXPECT_EQ(Show(ReadsWritten(w)), Show(c.reads)) << c.name;
        // The same lines as each value read on its own.
        const std::vector<const char*> names = c.names.empty() ? AllValueNames() : c.names;
        QStringList alone;
        for (const char* n : names) {
            if (QLatin1String(n) == QLatin1String("temperature"))
                continue;
            CliWorld single;
            single.module(1, config);
            ASSERT_EQ(single.run(Args({"read", "COM1", "--address", "7", n})), kExitOk) << n;
            alone << single.out.trimmed();
        }
        ExpectValues(w.out, alone, c.name);
        std::vector<const char*> named;
        for (const char* n : names) {
            if (QLatin1String(n) != QLatin1String("temperature"))
                named.push_back(n);
        }
        EXPECT_EQ(Text(alone), Text(ExpectedLines(m, w.sched.now(), named))) << c.name;
    }
}

// The desk module on port 1, sending a frame by itself every second (protocol 0: protocol 1,
// 1: protocol 2), with the world advanced to `ms` before its first frame goes out.
ModuleModel& SendingItsFrameIn(CliWorld& w, std::uint16_t protocol, std::uint64_t ms) {
    ModuleConfig config = DeskModule();
    config.autoSend = true;
    config.intervalS = 1;
    config.protocol = protocol;
    ModuleModel& m = w.module(1, config);
    w.sched.advance(1000 - ms);
    return m;
}

// A module that sends its temperature by itself every second, the frame falling at every
// millisecond of a command's exchanges: before one, while the request goes out, between the
// request and its reply, glued to either, after it. The module never garbles a frame of its
// own, so every command must end well, with exactly the module's values.
TEST(CliAutoSend, AFrameOfTheModuleAtAnyMomentNeverShiftsAValue) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        std::vector<const char*> readNames;  // the values `read` prints, the temperature aside
    };
    const std::vector<Case> cases = {
        {"read all", {"read", "COM1", "--address", "7"}, AllValueNames()},
        {"read all --json", {"read", "COM1", "--address", "7", "--json"}, AllValueNames()},
        {"read offset", {"read", "COM1", "--address", "7", "offset"}, {"offset"}},
        {"read id", {"read", "COM1", "--address", "7", "id"}, {"id"}},
        {"write with read-back",
         {"write", "COM1", "--address", "7", "offset=-1.2", "sensor-type=SHT40"},
         {}},
    };
    constexpr std::uint64_t kLastMomentMs = 200;
    for (const std::uint16_t protocol : {0, 1}) {
        for (const Case& c : cases) {
            int during = 0;
            int after = 0;
            int idAskedAgain = 0;
            // A write reads the module's id and values for its record first: it lasts longer.
            const std::uint64_t lastMoment =
                c.args[0] == std::string("write") ? 2 * kLastMomentMs : kLastMomentMs;
            for (std::uint64_t d = 1; d <= lastMoment; ++d) {
                const std::string where = std::string(c.name) + ", protocol " +
                                          std::to_string(protocol + 1) + ", frame at " +
                                          std::to_string(d) + " ms";
                CliWorld w;
                ModuleModel& m = SendingItsFrameIn(w, protocol, d);
                const std::uint64_t start = w.sched.now();
                const QStringList expected = ExpectedLines(m, start, c.readNames);
                const QStringList args = Args(c.args);
                ASSERT_EQ(w.run(args), kExitOk) << where << ": " << w.err.toStdString();
                (w.sched.now() - start > d ? during : after) += 1;
                if (c.args.size() == 5 && QLatin1String(c.args[4]) == QLatin1String("id") &&
                    w.written() > 2)
                    ++idAskedAgain;
                if (args.contains(QStringLiteral("--json"))) {
                    const QJsonObject o = QJsonDocument::fromJson(w.out.toUtf8()).object();
                    ASSERT_EQ(o.size(), 14) << where << ": " << w.out.toStdString();
                    const double degrees = o["temperature"].toDouble();
                    EXPECT_TRUE(degrees > 20 && degrees < 30) << where << ": " << degrees;
                    for (const char* n : c.readNames) {
                        const RegisterInfo& r = *FindRegister(QString::fromUtf8(n));
                        EXPECT_EQ(o[QLatin1String(n)],
                                  RawJson(r, *m.ReadRegister(r.address, start)))
                            << where << ": " << n;
                    }
                } else if (c.args[0] == std::string("write")) {
                    EXPECT_EQ(w.out.toStdString(), "offset = -1.2 °C\nsensor-type = SHT40\n")
                        << where;
                    EXPECT_EQ(*m.ReadRegister(reg::kOffset, w.sched.now()), 0xFFF4) << where;
                    EXPECT_EQ(*m.ReadRegister(reg::kSensorType, w.sched.now()), 3) << where;
                } else {
                    ExpectValues(w.out, expected, where);
                }
            }
            // The frame fell inside the command at many moments, and after it at the last.
            EXPECT_GT(during, 10) << c.name;
            EXPECT_GT(after, 0) << c.name;
            // A module that hears a request answers it before it sends anything of its own,
            // so its frame never stands between the ID's request and answer here; a frame of
            // that shape that does is outvoted (below).
            (void)idAskedAgain;
        }
    }
}

// A frame shaped like the ID's answer that comes between the ID's request and its answer (a
// module that does not hold its own frame back, a second one on the line with the same address)
// is outvoted: the ID is asked again until two answers agree. Where the frame meets the answer
// on the line, both are garbled, and the command says so.
TEST(CliAutoSend, AFrameBetweenTheIdsRequestAndAnswerIsOutvoted) {
    int outvoted = 0;
    for (std::uint64_t at = 1; at <= 60; ++at) {
        CliWorld w;
        ModuleConfig config = DeskModule();
        config.turnaroundMs = 20;
        ModuleModel& m = w.module(1, config);
        const std::uint16_t id = *m.ReadRegister(reg::kRandomId, 0);
        const std::uint16_t other = static_cast<std::uint16_t>(id ^ 0x5A5A);
        const Bytes lookalike =
            WithCrc({7, 0x03, 0x02, std::uint8_t(other >> 8), std::uint8_t(other)});
        // Put on the line once the command has the port open (opening drops what came before).
        w.sched.schedule(at, [&w, lookalike] { w.ports.injectNoise(1, lookalike, 0); });
        const int code = w.run(Args({"read", "COM1", "--address", "7", "id"}));
        // Where it meets the answer on the line both are garbled: said as such, never a value.
        if (code != kExitOk) {
            EXPECT_EQ(code, kExitFailed) << at << " ms";
            EXPECT_EQ(w.lastError().toStdString(), "tqm8lk-cli: id: CRC error") << at << " ms";
            EXPECT_FALSE(w.out.contains(QRegularExpression("id = [0-9]"))) << w.out.toStdString();
            continue;
        }
        EXPECT_EQ(w.out.trimmed().toStdString(), QStringLiteral("id = %1").arg(id).toStdString())
            << at << " ms";
        outvoted += w.written() >= 3;
    }
    EXPECT_GT(outvoted, 0) << "at some moment the lookalike passed for an answer";
}

// watch reads the temperature at once and takes the module's own frames from the exchange
// core, also one that comes while its read is on the line: at every moment around the read, two
// samples from one request, both the module's temperature from its station.
TEST(CliWatch, TheModulesFrameAroundItsReadIsASampleToo) {
    for (const std::uint16_t protocol : {0, 1}) {
        for (std::uint64_t d = 1; d <= 40; ++d) {
            const std::string where = "protocol " + std::to_string(protocol + 1) + ", frame at " +
                                      std::to_string(d) + " ms";
            CliWorld w;
            SendingItsFrameIn(w, protocol, d);
            ASSERT_EQ(w.run(Args({"watch", "COM1", "--address", "7", "--every", "5", "--count", "2",
                                  "--json"})),
                      kExitOk)
                << where << ": " << w.err.toStdString();
            EXPECT_EQ(w.written(), 1u) << where;
            const QStringList lines = w.out.trimmed().split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), 2) << where << ": " << w.out.toStdString();
            for (const QString& line : lines) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                EXPECT_EQ(o["station"].toInt(), 7) << where;
                const double degrees = o["temperature"].toDouble();
                EXPECT_TRUE(degrees > 20 && degrees < 30) << where << ": " << line.toStdString();
            }
        }
    }
}

// Another module on the line (station 9) sends a frame by itself at every moment of a command's
// exchanges. It may collide with an answer and spoil it: the command then fails, saying "CRC
// error" for the value it spoilt and on stderr. Otherwise every value is exactly the module's;
// another station's frame never passes for an answer.
TEST(CliAutoSend, AnotherStationsFrameAtAnyMomentNeverPassesForAnAnswer) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        std::vector<const char*> readNames;
    };
    const std::vector<Case> cases = {
        {"read all", {"read", "COM1", "--address", "7"}, AllValueNames()},
        {"read id", {"read", "COM1", "--address", "7", "id"}, {"id"}},
        {"write with read-back", {"write", "COM1", "--address", "7", "offset=-1.2"}, {}},
    };
    for (const bool protocol2 : {false, true}) {
        for (const Case& c : cases) {
            int passed = 0;
            int spoilt = 0;
            for (std::uint64_t d = 0; d <= 150; ++d) {
                const std::string where = std::string(c.name) + ", protocol " +
                                          (protocol2 ? "2" : "1") + ", frame at " +
                                          std::to_string(d) + " ms";
                CliWorld w;
                ModuleModel& m = w.module(1, DeskModule());
                const std::uint64_t start = w.sched.now();
                const QStringList expected = ExpectedLines(m, start, c.readNames);
                w.sched.schedule(start + d, [&w, protocol2] {
                    w.ports.injectNoise(1, AutoSentFrameOf(9, protocol2, 0x0457));
                });
                const int code = w.run(Args(c.args));
                if (code == kExitOk) {
                    ++passed;
                    if (c.readNames.empty()) {
                        EXPECT_EQ(w.out.toStdString(), "offset = -1.2 °C\n") << where;
                        EXPECT_EQ(*m.ReadRegister(reg::kOffset, w.sched.now()), 0xFFF4) << where;
                    } else {
                        ExpectValues(w.out, expected, where);
                    }
                    continue;
                }
                ++spoilt;
                ASSERT_EQ(code, kExitFailed) << where << ": " << w.err.toStdString();
                if (c.readNames.empty()) {
                    EXPECT_TRUE(w.lastError() == "tqm8lk-cli: offset: write: CRC error" ||
                                w.lastError() == "tqm8lk-cli: offset: read back: CRC error")
                        << where << ": " << w.lastError().toStdString();
                    EXPECT_EQ(w.out.toStdString(), "") << where;
                    continue;
                }
                // Each value is the module's, or says it was spoilt; stderr names the first.
                QStringList shown;
                QString first;
                for (const QString& line : w.out.trimmed().split(QLatin1Char('\n'))) {
                    const QString name = line.section(QStringLiteral(" = "), 0, 0);
                    if (!line.endsWith(QLatin1String(" = CRC error"))) {
                        shown << line;
                        continue;
                    }
                    if (first.isEmpty())
                        first = name;
                    // In its place the line it would have been, checked with the others.
                    for (const QString& e : expected) {
                        if (e.startsWith(name + QStringLiteral(" = ")))
                            shown << e;
                    }
                }
                ASSERT_FALSE(first.isEmpty()) << where << ": " << w.out.toStdString();
                EXPECT_EQ(w.lastError().toStdString(),
                          QStringLiteral("tqm8lk-cli: %1: CRC error").arg(first).toStdString())
                    << where;
                ExpectValues(shown.join(QLatin1Char('\n')), expected, where);
            }
            // The sweep met both: frames that collided with an answer and frames that did not.
            EXPECT_GT(passed, 0) << c.name;
            EXPECT_GT(spoilt, 0) << c.name;
        }
    }
}

// No module on the line, but a frame with the shape of the probe's answer (a protocol 2
// auto-sent frame) comes at any moment of the scan: it may pass for the answer to one probe,
// never for two.
TEST(CliScan, ALookalikeOfTheAnswerNeverCreditsARate) {
    int outvoted = 0;
    for (std::uint64_t d = 0; d <= 900; d += 2) {
        CliWorld w;
        w.ports.addPort(1);
        w.sched.schedule(w.sched.now() + d,
                         [&w] { w.ports.injectNoise(1, AutoSentFrameOf(1, true, 250)); });
        EXPECT_EQ(w.run(Args({"scan", "COM1"})), kExitFailed) << "frame at " << d << " ms";
        EXPECT_EQ(w.out.toStdString(), "") << "frame at " << d << " ms";
        EXPECT_EQ(w.lastError().toStdString(), "tqm8lk-cli: no module found");
        // A probe at each of the 8 rates; once the frame was heard (not dropped with what the
        // port held at a change of rate), the 8 again at the ceiling, and one more where the frame
        // passed for an answer.
        ASSERT_TRUE(w.written() == 8 || w.written() == 16 || w.written() == 17)
            << "frame at " << d << " ms: " << w.written();
        outvoted += w.written() == 17 ? 1 : 0;
    }
    EXPECT_GT(outvoted, 0) << "the frame passed for an answer at some moment";
}

// A module at 19200 baud, station 3, and another station's frame at any moment of the scan:
// the scan finds the module where it is, or (the frame spoilt its answer) finds none; it never
// names another rate or station.
TEST(CliScan, AnotherStationsFrameNeverNamesAnotherRateOrStation) {
    int found = 0;
    int outvoted = 0;
    for (std::uint64_t d = 0; d <= 400; ++d) {
        CliWorld w;
        ModuleConfig c;
        c.line.baud = 19200;
        c.address = 3;
        w.module(1, c);
        w.sched.schedule(w.sched.now() + d,
                         [&w] { w.ports.injectNoise(1, AutoSentFrameOf(9, true, 250)); });
        if (w.run(Args({"scan", "COM1"})) == kExitOk) {
            EXPECT_EQ(w.out.toStdString(), "COM1: 19200 baud, station address 3\n")
                << "frame at " << d;
            ++found;
            // 115200, 57600 and 38400 unanswered, then two at 19200, or three when the frame
            // passed for the answer to one of them.
            outvoted += w.written() == 6 ? 1 : 0;
        } else {
            EXPECT_EQ(w.lastError().toStdString(), "tqm8lk-cli: no module found")
                << "frame at " << d;
        }
    }
    EXPECT_GT(found, 300);
    EXPECT_GT(outvoted, 0);
}

// A line that never went quiet (a byte every 10 ms, for a minute) held the scan's first probe
// until the babbling stopped: no request goes out before 3.5 characters of quiet. Each probe now
// ends at its cap, and the scan of the port is over within a few seconds.
TEST(CliScan, ALineThatNeverGoesQuietHoldsEachProbeOnlyForItsCap) {
    CliWorld w;
    w.ports.addPort(1);
    const std::uint64_t babbleEndsMs = 60000;
    std::function<void()> babble = [&] {
        w.ports.injectNoise(1, Bytes{0x55});
        if (w.sched.now() < babbleEndsMs)
            w.sched.scheduleIn(10, babble);
    };
    babble();
    const std::uint64_t started = w.sched.now();
    EXPECT_EQ(w.run(Args({"scan", "COM1"})), kExitFailed);
    EXPECT_EQ(w.lastError().toStdString(), "tqm8lk-cli: no module found");
    // Eight rates, one probe each, each capped at 515 ms at most (1200 baud); the listen to the
    // ceiling after them; the babble heard, the eight again at the ceiling, each capped at
    // 375 + 1000 + 40 = 1415 ms at most.
    EXPECT_LE(w.sched.now() - started, 8u * 515u + 1100u + 8u * 1415u);
}

}  // namespace
}  // namespace tqm::testing
