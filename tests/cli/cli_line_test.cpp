// tqm8lk-cli's commands that wait on the line, in virtual time: scan, watch, provision.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "cli_world.h"
#include "module/registers.h"
#include "rtu/frame_helpers.h"

namespace tqm::testing {
namespace {

// A scan that finds nothing counts as a failure: stdout stays empty, so a script reading it gets
// no rows, and the reason goes to stderr with a failing exit code.
TEST(CliScan, NoModule) {
    CliWorld w;
    w.ports.addPort(1);
    w.ports.addPort(2);
    EXPECT_EQ(w.run(Args({"scan", "COM1", "COM2"})), kExitFailed);
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: no module found");
    // Every rate of the module's list tried on both ports, with the broadcast probe.
    ASSERT_EQ(w.written(1), 8u);
    // Read as Modbus RTU: station 0 (broadcast), function 03 (read holding registers), start
    // register 0000, count 0005, then the two CRC bytes, low byte first.
    EXPECT_EQ(GetHEXString(w.ports.written(1)[0]), "00 03 00 00 00 05 84 18");
}

// No port is named, so the command has to search the default ports itself. The module's rate and
// address are both found by the scan, as neither is given on the command line.
TEST(CliScan, OneModule) {
    CliWorld w;
    w.module(2, At(4800, 9));
    EXPECT_EQ(w.run(Args({"scan"})), kExitOk) << w.err.toStdString();
    EXPECT_EQ(w.out, "COM2: 4800 baud, station address 9\n");
    EXPECT_EQ(w.err, "") << "no progress when stderr is no terminal";
}

// COM16 and COM17 both carry a module and only COM16 may be reported, which pins the upper end of
// the default ports. The results are expected in port order.
TEST(CliScan, TwoModulesAsJson) {
    CliWorld w;
    w.module(1, At(115200, 3));
    w.module(16, At(1200, 247));
    w.ports.addPort(17);
    w.module(17, At(9600, 1));  // beyond the default ports
    ASSERT_EQ(w.run(Args({"scan", "--json"})), kExitOk) << w.err.toStdString();
    const QJsonArray a = QJsonDocument::fromJson(w.out.toUtf8()).array();
    // Output that is not a JSON array parses to an empty one, so this also catches malformed JSON,
    // and it stops the test before the elements are indexed.
    ASSERT_EQ(a.size(), 2) << w.out.toStdString();
    EXPECT_EQ(a[0].toObject(), (QJsonObject{{"port", "COM1"}, {"baud", 115200}, {"address", 3}}));
    EXPECT_EQ(a[1].toObject(), (QJsonObject{{"port", "COM16"}, {"baud", 1200}, {"address", 247}}));
}

// The four samples come from two sources, the watch's own reads and frames the module sends
// unasked. The intervals, 5 s and 2 s, differ so that the count of requests written tells the two
// apart.
TEST(CliWatch, ReadsAndDecodesAutoSentFrames) {
    CliWorld w;
    ModuleConfig c = At(9600, 1);
    c.autoSend = true;
    c.intervalS = 2;
    c.protocol = 1;
    w.module(1, c);
    ASSERT_EQ(w.run(Args({"watch", "COM1", "--every", "5", "--count", "4"})), kExitOk)
        << w.err.toStdString();
    // Trimming drops the final newline, which would otherwise split into an extra empty line. That
    // leaves the header and four samples.
    const QStringList lines = w.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "time,temperature");
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(',');
        ASSERT_EQ(f.size(), 2) << lines[i].toStdString();
        EXPECT_TRUE(QDateTime::fromString(f[0], Qt::ISODateWithMs).isValid());
        bool ok = false;
        const double t = f[1].toDouble(&ok);
        EXPECT_TRUE(ok && t > 20 && t < 30) << lines[i].toStdString();
    }
    // One read at 0 s, auto-sent frames at 2 and 4 s, the next read at 5 s.
    EXPECT_EQ(w.written(), 2u);
    // The fourth sample is the read sent at 5 s, so the watch cannot end earlier; the 100 ms above
    // that leave room for the request and its reply.
    EXPECT_GE(w.sched.now(), 5000u);
    EXPECT_LT(w.sched.now(), 5100u);
}

TEST(CliWatch, JsonPrintsOneObjectPerSampleWithStationAndSensorError) {
    CliWorld w;
    ModuleConfig c = At(9600, 7);
    c.autoSend = true;
    c.intervalS = 2;
    c.protocol = 2;
    ModuleModel& m = w.module(1, c);
    // The module still sends its samples with this fault set, so each one counts towards --count.
    // The error then stands inside "temperature", unlike a read without a reply, which has "error"
    // at the top level of its object.
    m.Faults().sensorError = true;
    ASSERT_EQ(
        w.run(Args({"watch", "COM1", "--address", "7", "--every", "5", "--count", "2", "--json"})),
        kExitOk)
        << w.err.toStdString();
    const QStringList lines = w.out.trimmed().split('\n');
    // JSON output has no header line: two samples make exactly two lines, each parsed as a
    // document of its own.
    ASSERT_EQ(lines.size(), 2) << w.out.toStdString();
    for (const QString& line : lines) {
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        const QDateTime t = QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs);
        EXPECT_TRUE(t.isValid()) << line.toStdString();
        // Written out even at UTC, where Qt alone would write "Z".
        EXPECT_TRUE(o["time"].toString().contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")))
            << "the time carries its UTC offset: " << line.toStdString();
        EXPECT_EQ(o["station"].toInt(), 7);
        EXPECT_EQ(o["temperature"].toObject()["error"].toString(), "sensor error")
            << line.toStdString();
    }
}

TEST(CliWatch, JsonTemperatureIsANumber) {
    CliWorld w;
    w.module(1, At(9600, 1));
    ASSERT_EQ(w.run(Args({"watch", "COM1", "--every", "1", "--count", "1", "--json"})), kExitOk)
        << w.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(w.out.trimmed().toUtf8()).object();
    ASSERT_TRUE(o["temperature"].isDouble()) << w.out.toStdString();
    EXPECT_GT(o["temperature"].toDouble(), 20);
    EXPECT_LT(o["temperature"].toDouble(), 30);
    EXPECT_EQ(o["station"].toInt(), 1);
}

// --count counts reads, answered or not: a station that never answers ends the watch too, and
// each failed read is a line in the watch's own form.
TEST(CliWatch, CountEndsOnASilentStationWithALinePerFailedRead) {
    struct Case {
        QStringList extra;
        bool json;
    } const cases[] = {
        {{}, false},
        {{"--json"}, true},
        {{"--address", "1,2"}, false},
        {{"--address", "1,2", "--json"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        CliWorld w;
        w.module(1, At(9600, 1));
        QStringList args{"watch", "COM1", "--every", "0.2", "--count", "2"};
        // Only station 1 is on the line, so a case without its own --address asks station 2 and
        // gets silence. The cases with "1,2" mix one answering station with one silent one.
        if (!c.extra.contains("--address"))
            args << "--address"
                 << "2";
        ASSERT_EQ(w.run(args + c.extra), kExitOk) << w.err.toStdString();
        EXPECT_LT(w.sched.now(), 10000u) << "two reads end the watch";
        QStringList lines = w.out.trimmed().split('\n');
        if (!c.json)
            lines.removeFirst();  // the header
        const bool several = c.extra.contains("1,2");
        // Two rounds over two stations give 2 x 2 = 4 JSON objects, one per station. The CSV form
        // puts both stations in one row per round, so it has 2 rows, as do the single-station
        // cases.
        ASSERT_EQ(lines.size(), several && c.json ? 4 : 2) << w.out.toStdString();
        for (const QString& line : lines) {
            if (c.json) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                if (o["station"].toInt() == 1) {
                    EXPECT_TRUE(o["temperature"].isDouble()) << line.toStdString();
                    continue;
                }
                EXPECT_EQ(o["station"].toInt(), 2) << line.toStdString();
                EXPECT_EQ(o["error"].toString(), "no reply") << line.toStdString();
                EXPECT_TRUE(
                    QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).isValid());
            } else {
                // Station 2 is the last column whether it is watched alone or after station 1, so
                // its failure ends the row in both CSV cases.
                EXPECT_TRUE(line.endsWith(",no reply")) << line.toStdString();
            }
        }
    }
}

TEST(CliWatch, StopsWhenInterrupted) {
    CliWorld w;
    w.module(1, At(9600, 1));
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    CliEnv env{w.ports, w.clock, w.lineClock, w.codes, o, e};
    // The clock is virtual, so the interruption falls at an exact moment. Reads at 0, 1, ... 9 s
    // give 10 rows, and with the header 11 lines; the read due at 10 s must not add a twelfth.
    env.interrupted = [&w] { return w.sched.now() >= 10000; };
    EXPECT_EQ(RunCli(Args({"tqm8lk-cli", "watch", "COM1"}), env), kExitStopped);
    o.flush();
    EXPECT_EQ(out.count('\n'), 11) << "header and one line a second for 10 s";
}

// Three modules put on COM1 one after the other; the second forgets what is written to it.
struct Line3 {
    CliWorld w;
    // Not owned: the models belong to w.modules. The pointers stay good as that vector grows,
    // because only its unique_ptrs move.
    ModuleModel* mods[3] = {};

    Line3() {
        for (int i = 0; i < 3; ++i) {
            w.modules.push_back(std::make_unique<ModuleModel>(At(9600, 1, 100 + i), 0));
            mods[i] = w.modules.back().get();
        }
        mods[1]->Faults().forgetWrites = {reg::kOffset};
        w.ports.addPort(1);
        // Each stays on the line for 30 s, then 10 s of an empty line.
        for (int i = 0; i < 3; ++i) {
            // Module 0 is on the line from 1 to 31 s, module 1 from 41 to 71 s and module 2 from
            // 81 to 111 s. The callbacks hold this, so a Line3 must stay where it was built and
            // outlive the run.
            w.sched.schedule(static_cast<std::uint64_t>(i) * 40000 + 1000,
                             [this, i] { w.ports.attach(1, *mods[i]); });
            w.sched.schedule(static_cast<std::uint64_t>(i) * 40000 + 31000,
                             [this] { w.ports.detach(1); });
        }
    }
};

// One module that fails verification must not end the run: the third is still set up and passes,
// while the exit code and the last line on stderr report the failure.
TEST(CliProvision, ThreeModulesOneFailingVerification) {
    Line3 l;
    const int code =
        l.w.run(Args({"provision", "COM1", "--count", "3", "--set", "baud-rate=19200", "--set",
                      "station-address=5", "--set", "offset=-0.4", "--set", "sensor-type=SHT20"}));
    EXPECT_EQ(code, kExitFailed);
    const QStringList rows = l.w.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4) << l.w.out.toStdString();
    // The settings in the order of the register map; time, port, id and reason on every row.
    EXPECT_EQ(rows[0],
              "time,port,id,offset,station-address,baud-rate,sensor-type,temperature,result,"
              "reason");
    // Modules 0 and 2 keep what is written to them. Row 0 is the header, so module i is in row i +
    // 1.
    for (int i : {0, 2}) {
        const QStringList f = rows[i + 1].split(',');
        // A plain split on commas works for a passing row because its reason is empty; the
        // trailing empty field is kept and makes the tenth.
        ASSERT_EQ(f.size(), 10);
        EXPECT_EQ(f[1], "COM1");
        EXPECT_EQ(f[2].toInt(), *l.mods[i]->ReadRegister(reg::kRandomId, 0));
        // The command named baud-rate first, yet the values follow the header's order, offset
        // first.
        EXPECT_EQ(f.mid(3, 4), (QStringList{"-0.4", "5", "19200", "SHT20"}));
        EXPECT_EQ(f[8], "pass");
        EXPECT_EQ(f[9], "");
        // Set up and restarted: in force on the line.
        EXPECT_EQ(l.mods[i]->Line().baud, 19200);
        EXPECT_EQ(l.mods[i]->Address(), 5);
    }
    // The forgetful one is never reported as passed; why is in its row (quoted: it holds a
    // comma) and on stderr.
    const QString reason = QStringLiteral(",fail,\"offset: wrote -0.4 °C, read back 0 °C\"");
    ASSERT_TRUE(rows[2].endsWith(reason)) << rows[2].toStdString();
    // The quoted reason holds a comma that a plain split would cut in two, so the tail is taken
    // off first. What remains is the eight fields from time to temperature.
    const QStringList f = rows[2].chopped(reason.size()).split(',');
    ASSERT_EQ(f.size(), 8);
    EXPECT_EQ(f[3], "0") << "the offset as read back";
    EXPECT_TRUE(
        l.w.err.contains(QStringLiteral("module %1 failed: offset: wrote -0.4 °C, read back 0 °C")
                             .arg(*l.mods[1]->ReadRegister(reg::kRandomId, 0))))
        << l.w.err.toStdString();
    EXPECT_EQ(l.w.lastError(), "tqm8lk-cli: 1 module(s) failed");
}

// With --count 2 the run ends after the second module, though Line3 also schedules a third. The
// second module's fault is cleared so that both can pass.
TEST(CliProvision, JsonLinesParseBack) {
    Line3 l;
    l.mods[1]->Faults().forgetWrites.clear();
    ASSERT_EQ(l.w.run(Args({"provision", "COM1", "--count", "2", "--json", "--set", "interval=9",
                            "--set", "parity=even"})),
              kExitOk)
        << l.w.err.toStdString();
    const QStringList rows = l.w.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QJsonParseError e{};
        const QJsonObject o = QJsonDocument::fromJson(rows[i].toUtf8(), &e).object();
        ASSERT_EQ(e.error, QJsonParseError::NoError) << rows[i].toStdString();
        EXPECT_EQ(o["result"], "pass");
        EXPECT_EQ(o["reason"], "");
        EXPECT_EQ(o["port"], "COM1");
        EXPECT_EQ(o["id"].toInt(), *l.mods[i]->ReadRegister(reg::kRandomId, 0));
        // The whole object is compared, so a setting that was not asked for would fail here. The
        // interval is a JSON number and the parity a string.
        EXPECT_EQ(o["settings"].toObject(), (QJsonObject{{"interval", 9}, {"parity", "even"}}));
        // A number, as read --json gives it.
        EXPECT_TRUE(o["temperature"].isDouble()) << rows[i].toStdString();
        EXPECT_TRUE(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).isValid());
    }
}

}  // namespace
}  // namespace tqm::testing
