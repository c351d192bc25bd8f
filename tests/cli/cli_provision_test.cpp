// provision as a production line needs it, the options each command takes, reset at an unknown
// rate and address, --version and ports by device path; in virtual time.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include "cli/command_util.h"
#include "cli_world.h"
#include "module/registers.h"
#include "support/desk_module.h"

namespace tqm::testing {
namespace {

// Reads the id straight from the model, not through the command line, so the expected value does
// not depend on the code under test and no frame goes out on the port.
std::uint16_t IdOf(ModuleModel& m) {
    return *m.ReadRegister(reg::kRandomId, 0);
}

// Modules on COM1 one after another, each `onS` seconds on the line; `gapS` seconds of an empty
// line between two (0: the next takes the place of the last at the same instant).
struct Line {
    CliWorld w;
    // Plain pointers into w.modules, which owns the models; entry i belongs to configs[i], so a
    // test can set faults before the run and look at registers after it.
    std::vector<ModuleModel*> mods;

    // Times are milliseconds of virtual time. Module i arrives at 1000 + i * (onS + gapS) * 1000:
    // with 30 and 10 the first is on the line from 1000 to 31000 and the second from 41000 to
    // 71000. The scheduled calls keep `this`, so a Line has to stay where it was built.
    Line(std::vector<ModuleConfig> configs, std::uint64_t onS, std::uint64_t gapS) {
        w.ports.addPort(1);
        for (std::size_t i = 0; i < configs.size(); ++i) {
            w.modules.push_back(std::make_unique<ModuleModel>(configs[i], 0));
            mods.push_back(w.modules.back().get());
            const std::uint64_t on = 1000 + i * (onS + gapS) * 1000;
            w.sched.schedule(on, [this, i] { w.ports.attach(1, *mods[i]); });
            // With no gap a detach would fall at the very instant the next module is attached, so
            // it is left out and the attach alone makes the swap. The last module has no successor
            // and does leave: three modules at 30 s and gap 0 arrive at 1000, 31000 and 61000, and
            // the line is empty from 91000.
            if (gapS > 0 || i + 1 == configs.size())
                w.sched.schedule(on + onS * 1000, [this] { w.ports.detach(1); });
        }
        // A run that would wait for a gap that never comes ends, as a technician's Ctrl-C.
        w.interrupted = [this] { return w.sched.now() > 600000; };
    }
};

TEST(CliProvisionFaults, ASensorErrorFailsWithItsReason) {
    Line l({At(9600, 1, 5)}, 30, 0);
    l.mods[0]->Faults().sensorError = true;
    EXPECT_EQ(l.w.run(Args({"provision", "COM1", "--set", "interval=9"})), kExitFailed);
    const QStringList rows = l.w.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2) << l.w.out.toStdString();
    const QStringList f = rows[1].split(',');
    // Seven fields: time, port, id, one column for the single --set, temperature, result and
    // reason. A second --set would move the last three along, and with them the indexes below.
    ASSERT_EQ(f.size(), 7) << rows[1].toStdString();
    EXPECT_EQ(f[4], "sensor error");
    EXPECT_EQ(f[5], "fail");
    EXPECT_EQ(f[6], "temperature: sensor error");
    // The kept record has to tell the same story as the printed row, down to the wording of the
    // reason.
    ASSERT_EQ(l.w.records.kept.size(), 1u);
    EXPECT_FALSE(l.w.records.kept[0].passed);
    EXPECT_EQ(l.w.records.kept[0].reason, "temperature: sensor error");
}

TEST(CliProvisionFaults, AFailedVerifyOrReadBackFailsWithItsReasonInTheRow) {
    struct Row {
        std::vector<std::uint16_t> forget;
        const char* set;
        const char* reason;
    };
    // The model drops writes to the registers in `forget`, so the read-back shows what was there
    // before: 7 s is written and the old 1 s comes back. The reason must name the setting and give
    // both values with their unit.
    const Row rows[] = {
        {{reg::kUpdateTime}, "update-time=7", "update-time: wrote 7 s, read back 1 s"},
        {{reg::kBaud}, "baud-rate=19200", "baud-rate: wrote 19200 baud, read back 9600 baud"},
    };
    for (const Row& row : rows) {
        // A new line for each case, so that neither the fault nor the clock of the last one
        // carries over.
        Line l({At(9600, 1, 5)}, 30, 0);
        l.mods[0]->Faults().forgetWrites = row.forget;
        EXPECT_EQ(l.w.run(Args({"provision", "COM1", "--json", "--set", row.set})), kExitFailed);
        const QJsonObject o = QJsonDocument::fromJson(l.w.out.toUtf8()).object();
        EXPECT_EQ(o["result"], "fail") << l.w.out.toStdString();
        EXPECT_EQ(o["reason"], row.reason);
        // A failed module is still identified, so its row can be matched to the part in hand.
        EXPECT_EQ(o["id"].toInt(), IdOf(*l.mods[0]));
    }
}

// The next module is put in the place of the last one at once: no silent gap, told apart by id.
TEST(CliProvisionFaults, ASwapWithoutASilentGapIsNoticed) {
    Line l({At(9600, 1, 5), At(9600, 1, 6), At(4800, 3, 7)}, 30, 0);
    // A precondition of the test: with no gap the id is what tells two modules apart, so equal ids
    // would make the swap invisible and the run would wait for a third module in vain.
    ASSERT_NE(IdOf(*l.mods[0]), IdOf(*l.mods[1]));
    ASSERT_EQ(l.w.run(Args({"provision", "COM1", "--count", "3", "--set", "station-address=5",
                            "--set", "baud-rate=19200"})),
              kExitOk)
        << l.w.err.toStdString();
    const QStringList rows = l.w.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4) << l.w.out.toStdString();
    for (int i = 0; i < 3; ++i) {
        // Row 0 is the heading, so module i is in row i + 1; this also checks that rows come in
        // the order the modules were put on the line. Field 2 is the id.
        EXPECT_EQ(rows[i + 1].split(',')[2].toInt(), IdOf(*l.mods[i]));
        EXPECT_EQ(l.mods[i]->Address(), 5);
        EXPECT_EQ(l.mods[i]->Line().baud, 19200);
    }
    ASSERT_EQ(l.w.records.kept.size(), 3u);
}

TEST(CliProvisionFaults, EveryRowHasTimeWithItsOffsetPortIdAndReason) {
    Line l({At(9600, 1, 5)}, 30, 0);
    const QDateTime at(QDate(2026, 12, 14), QTime(21, 5, 11, 204), QTimeZone(8 * 3600));
    // The clock is pinned to one instant, so the time column can be compared to the millisecond; 8
    // * 3600 seconds east of UTC must come out as +08:00.
    l.w.now = [at] { return at; };
    ASSERT_EQ(l.w.run(Args({"provision", "COM1", "--set", "offset=0.3"})), kExitOk)
        << l.w.err.toStdString();
    // The measured temperature is taken from the output itself, so its place is checked but not
    // its value. Split at commas, the heading gives fields 0 to 5, field 6 runs over the line
    // break ("reason" and the time), then come port 7, id 8, offset 9 and temperature 10. A pass
    // ends in a comma because its reason is empty.
    EXPECT_EQ(l.w.out, QStringLiteral("time,port,id,offset,temperature,result,reason\n"
                                      "2026-12-14T21:05:11.204+08:00,COM1,%1,0.3,%2,pass,\n")
                           .arg(IdOf(*l.mods[0]))
                           .arg(l.w.out.section(',', 10, 10)));
    // At UTC the offset is still written out.
    EXPECT_EQ(IsoTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
              "2026-01-02T03:04:05.006+00:00");
    // A negative offset with a half hour: -(10800 + 1800) seconds has to give -03:30, sign and
    // minutes both right.
    EXPECT_EQ(
        IsoTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone(-(3 * 3600 + 1800)))),
        "2026-01-02T03:04:05.006-03:30");
}

TEST(CliProvisionFaults, EachModuleLeavesAProvisionRecord) {
    Line l({At(9600, 1, 5), At(9600, 1, 6)}, 30, 10);
    // The first module passes and the second loses its offset write; one failure is enough to make
    // the exit code of the whole run a failure, yet both modules leave a record.
    l.mods[1]->Faults().forgetWrites = {reg::kOffset};
    EXPECT_EQ(l.w.run(Args({"provision", "COM1", "--count", "2", "--set", "offset=0.3"})),
              kExitFailed);
    ASSERT_EQ(l.w.records.kept.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const OperationRecord& r = l.w.records.kept[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.kind, OperationKind::Provision);
        EXPECT_EQ(r.moduleId, ModuleId(IdOf(*l.mods[static_cast<std::size_t>(i)])));
        EXPECT_EQ(r.port, "COM1");
        EXPECT_EQ(r.identity["baud-rate"], 9600);
        // Taken before the write, so it is 0 for the module that passes as well as for the one
        // that fails; the failing one reads back this same 0 below.
        EXPECT_DOUBLE_EQ(r.settingsBefore["offset"].toDouble(), 0.0);
        EXPECT_FALSE(r.id.isEmpty());
        EXPECT_LE(r.started, r.ended);
    }
    EXPECT_TRUE(l.w.records.kept[0].passed);
    EXPECT_DOUBLE_EQ(l.w.records.kept[0].settingsAfter["offset"].toDouble(), 0.3);
    ASSERT_EQ(l.w.records.kept[0].measurements.size(), 1);
    EXPECT_TRUE(l.w.records.kept[0].measurements[0].toObject()["temperature"].isDouble());
    EXPECT_FALSE(l.w.records.kept[1].passed);
    EXPECT_EQ(l.w.records.kept[1].reason, "offset: wrote 0.3 °C, read back 0 °C");
    EXPECT_NE(l.w.records.kept[0].id, l.w.records.kept[1].id);
}

TEST(CliProvisionProfile, FromAProfileFileWithSetOnTop) {
    QTemporaryDir dir;
    const QString file = dir.filePath("line.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format":"tqm8lk-profile","version":1,
               "settings":{"offset":-0.4,"sensor-type":"SHT40","station-address":9}})");
    f.close();
    Line l({At(9600, 1, 5)}, 30, 0);
    ASSERT_EQ(l.w.run({"provision", "COM1", "--profile", file, "--set", "station-address=12"}),
              kExitOk)
        << l.w.err.toStdString();
    // The offset register holds tenths of a degree as a signed number in an unsigned word: -0.4 is
    // stored as -4, which without the cast would read as 65532.
    EXPECT_EQ(static_cast<std::int16_t>(*l.mods[0]->ReadRegister(reg::kOffset, 0)), -4);
    EXPECT_EQ(*l.mods[0]->ReadRegister(reg::kSensorType, 0), 3);
    EXPECT_EQ(l.mods[0]->Address(), 12) << "--set over the profile";
    // The columns do not follow the order in the file, where sensor-type stands before
    // station-address.
    EXPECT_TRUE(l.w.out.startsWith("time,port,id,offset,station-address,sensor-type,"));

    // A profile with faults is refused whole, every reason said, nothing sent.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"format":"tqm8lk-profile","version":1,
               "settings":{"offset":13,"id":4,"colour":1}})");
    f.close();
    CliWorld w;
    w.module(1);
    EXPECT_EQ(w.run({"provision", "COM1", "--profile", file}), kExitUsage);
    // One line per fault: the check goes on after the first bad setting, so all three can be
    // mended in one go.
    EXPECT_EQ(w.err.count('\n'), 3) << w.err.toStdString();
    EXPECT_TRUE(w.err.contains(file + ": offset: 13 is outside -12.8 ... 12.7"));
    EXPECT_TRUE(w.err.contains(file + ": id: read only"));
    EXPECT_TRUE(w.err.contains(file + ": colour: unknown register"));
    // A module is on the port, so zero bytes written shows that the profile was judged before
    // anything was sent.
    EXPECT_EQ(w.written(), 0u);
}

TEST(CliOptions, OptionsACommandDoesNotUseAreRefused) {
    struct Row {
        QStringList args;
        const char* message;
    };
    // These options exist for other commands (--baud and --address for reset, --profile for diff),
    // so a parser that accepted one common set for all of them would let these rows through.
    const Row rows[] = {
        {Args({"scan", "COM1", "--baud", "9600"}), "Unknown option 'baud'."},
        {Args({"scan", "COM1", "--address", "3"}), "Unknown option 'address'."},
        {Args({"provision", "COM1", "--set", "interval=1", "--baud", "19200"}),
         "Unknown option 'baud'."},
        {Args({"provision", "COM1", "--set", "interval=1", "--address", "2"}),
         "Unknown option 'address'."},
        {Args({"ports", "--timeout", "5"}), "Unknown option 'timeout'."},
        {Args({"dump", "COM1", "--json"}), "Unknown option 'json'."},
        {Args({"read", "COM1", "--profile", "x.json"}), "Unknown option 'profile'."},
    };
    for (const Row& row : rows) {
        CliWorld w;
        w.module(1, At(9600, 1));
        EXPECT_EQ(w.run(row.args), kExitUsage) << row.args.join(' ').toStdString();
        EXPECT_EQ(w.lastError(), QStringLiteral("tqm8lk-cli: ") + row.message);
        EXPECT_EQ(w.written(), 0u);
    }
}

// The module whose address and rate are unknown: reset broadcasts at each of its rates in turn,
// and whatever moment it is powered on, its rate comes round within its 2 s window.
TEST(CliResetDefault, BroadcastAtEveryRateWithinTheWindow) {
    for (const std::int32_t baud : {1200, 9600, 38400, 115200}) {
        for (const std::uint64_t powerOnMs : {300u, 1700u, 4100u}) {
            CliWorld w;
            ModuleModel& m = w.module(1, At(baud, 23));
            w.sched.advance(10000);  // powered up long ago: the window is closed
            // Scheduled before the run, because the command itself moves the virtual clock on; the
            // power cycle then happens while reset is already sending. The three moments open the
            // window at different points of a round of rates.
            w.sched.scheduleIn(powerOnMs, [&w] { w.ports.powerCycle(1); });
            EXPECT_EQ(w.run(Args({"reset", "COM1", "--wait", "10"})), kExitOk)
                << baud << " baud, on after " << powerOnMs << " ms: " << w.err.toStdString();
            EXPECT_EQ(m.Address(), 1);
            EXPECT_EQ(m.Line().baud, 9600);
        }
    }
}

// This bound carries the test above: as long as a round stays under 1 s, a window of 2 s holds a
// complete round wherever in a round it opens. The port has no module, and a wait of 0 still gives
// one full round.
TEST(CliResetDefault, OneRoundOfEveryRateTakesUnderASecond) {
    CliWorld w;
    w.ports.addPort(1);
    const std::uint64_t start = w.sched.now();
    EXPECT_EQ(w.run(Args({"reset", "COM1", "--wait", "0"})), kExitFailed);
    EXPECT_EQ(w.written(), 8u) << "one try at each rate of the module";
    EXPECT_LT(w.sched.now() - start, 1000u);
}

TEST(CliResetDefault, NarrowedByAddressAndBaud) {
    CliWorld w;
    ModuleModel& m = w.module(1, At(19200, 23));
    w.sched.advance(10000);
    // Well inside the 3 s wait, so the window does open during the run and the failure comes from
    // the rate: the module listens at 19200 and --baud 9600 keeps reset from trying that.
    w.sched.scheduleIn(500, [&w] { w.ports.powerCycle(1); });
    EXPECT_EQ(w.run(Args({"reset", "COM1", "--baud", "9600", "--wait", "3"})), kExitFailed);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: reset: no module answered within 3 s");
    EXPECT_EQ(m.Address(), 23);
    // The first byte of an RTU frame is the station address, and 0 is the broadcast address.
    for (const Bytes& f : w.ports.written(1))
        EXPECT_EQ(f[0], 0) << "broadcast unless --address names a station";
}

TEST(CliVersion, NamesTheProgramAndItsVersion) {
    CliWorld w;
    EXPECT_EQ(w.run(Args({"--version"})), kExitOk);
    EXPECT_EQ(w.out, QStringLiteral("tqm8lk-cli %1\n").arg(QLatin1String(TQM8LK_VERSION)));
    // The comparison above would also hold for an empty or odd version macro; this one asks for at
    // least two numbers with a dot between them.
    EXPECT_TRUE(w.out.contains(QRegularExpression("^tqm8lk-cli [0-9]+\\.[0-9]+")));
}

TEST(CliPorts, ByDevicePath) {
    CliWorld w;
    w.ports.addPort(4, QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"));
    w.module(4, DeskModule());
    ASSERT_EQ(w.run(Args({"read", "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0", "--address",
                          "7", "station-address"})),
              kExitOk)
        << w.err.toStdString();
    EXPECT_EQ(w.out, "station-address = 7\n");
    // The port is named in the output as it was given on the command line, by its path and not as
    // COM4.
    ASSERT_EQ(w.run(Args({"scan", "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"})), kExitOk);
    EXPECT_EQ(w.out,
              "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0: 9600 baud, station "
              "address 7\n");
    // A device path that does not exist is a fault of the port, while a name that is neither COMn
    // nor a path is a mistake in the command; scripts can tell the two by the exit code.
    EXPECT_EQ(w.run(Args({"read", "/dev/serial/by-id/none"})), kExitPort);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: /dev/serial/by-id/none: cannot open: no such device");
    EXPECT_EQ(w.run(Args({"read", "LPT1"})), kExitUsage);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: 'LPT1' is not a port (COM1 ... COM100 or a device path)");
}

TEST(CliProfile, DumpDiffAndTheirJson) {
    QTemporaryDir dir;
    const QString file = dir.filePath("m.json");
    CliWorld w;
    ModuleModel& m = w.module(1, DeskModule());
    ASSERT_EQ(w.run({"dump", "COM1", "--address", "7", "--output", file}), kExitOk)
        << w.err.toStdString();
    EXPECT_EQ(w.out, QStringLiteral("profile of COM1 written to %1\n").arg(file));
    // Without --output the profile itself goes to standard output, so it can be parsed from there.
    ASSERT_EQ(w.run({"dump", "COM1", "--address", "7"}), kExitOk);
    const QJsonObject dumped = QJsonDocument::fromJson(w.out.toUtf8()).object();
    EXPECT_EQ(dumped["format"], "tqm8lk-profile");
    EXPECT_EQ(dumped["settings"].toObject().size(), 12);
    EXPECT_DOUBLE_EQ(dumped["settings"]["offset"].toDouble(), -0.5);
    // The id is kept under "source" and not among the settings, since it is read only and a
    // profile that sets it is refused.
    EXPECT_EQ(dumped["source"]["id"].toInt(), IdOf(m));
    EXPECT_EQ(dumped["source"]["port"], "COM1");

    ASSERT_EQ(w.run({"diff", "COM1", "--address", "7", "--profile", file}), kExitOk)
        << w.err.toStdString();
    EXPECT_EQ(w.out, "no difference (12 settings compared)\n");
    // Raw register values written behind the command's back: 15 tenths is 1.5 °C, and 7 is the
    // module's code for 38400 baud. The diff must show them decoded.
    m.WriteRegister(reg::kOffset, 15, w.sched.now());
    m.WriteRegister(reg::kBaud, 7, w.sched.now());
    // A difference gives the failure code, not success, so a script can test for it without
    // reading the output.
    EXPECT_EQ(w.run({"diff", "COM1", "--address", "7", "--profile", file}), kExitFailed);
    EXPECT_EQ(w.out,
              "offset: module 1.5 °C, profile -0.5 °C\n"
              "baud-rate: module 38400 baud, profile 9600 baud\n");
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: 2 of 12 settings differ");
    EXPECT_EQ(w.run({"diff", "COM1", "--address", "7", "--json", "--profile", file}), kExitFailed);
    const QJsonObject d = QJsonDocument::fromJson(w.out.toUtf8()).object();
    EXPECT_EQ(d["compared"], 12);
    const QJsonArray differences = d["differences"].toArray();
    ASSERT_EQ(differences.size(), 2);
    EXPECT_EQ(differences[0]["name"], "offset");
    EXPECT_TRUE(differences[0]["module"].isDouble()) << "numbers as numbers";
    EXPECT_DOUBLE_EQ(differences[0]["profile"].toDouble(), -0.5);

    EXPECT_EQ(w.run({"diff", "COM1"}), kExitUsage);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: diff: tqm8lk-cli diff PORT --profile FILE");
    // With the module silent, dump gives up at the first setting it reads, offset, and names it in
    // the error.
    m.Faults().silent = true;
    EXPECT_EQ(w.run({"dump", "COM1", "--address", "7", "--timeout", "50"}), kExitFailed);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: dump: offset: no reply");
}

// Every number a command prints with --json is a JSON number, never a text.
TEST(CliJson, NumbersAreNumbersInEveryCommand) {
    struct Row {
        QStringList args;
        std::vector<const char*> numbers;  // members of the (first) object
    };
    const Row rows[] = {
        {Args({"read", "COM1", "--address", "7", "--json", "temperature", "offset", "id"}),
         {"temperature", "offset", "id"}},
        {Args({"write", "COM1", "--address", "7", "--json", "interval=5", "offset=1.1"}),
         {"interval", "offset"}},
        {Args({"reset", "COM1", "--json"}), {"baud", "address", "stop", "found-baud"}},
        {Args({"provision", "COM1", "--json", "--set", "offset=1"}), {"temperature", "id"}},
        {Args({"watch", "COM1", "--address", "7", "--json", "--count", "1"}),
         {"temperature", "station"}},
    };
    for (const Row& row : rows) {
        // A new module for each command, because some of them change it: after reset it is at
        // address 1, and the later watch at address 7 would find nobody.
        CliWorld w;
        w.module(1, DeskModule());
        ASSERT_EQ(w.run(row.args), kExitOk)
            << row.args.join(' ').toStdString() << ": " << w.err.toStdString();
        // Only the first line is parsed, since a command may print one object per line. isDouble()
        // holds for whole numbers too, but not for a number in quotes.
        const QJsonObject o =
            QJsonDocument::fromJson(w.out.trimmed().split('\n').first().toUtf8()).object();
        for (const char* name : row.numbers)
            EXPECT_TRUE(o[name].isDouble())
                << row.args[0].toStdString() << " " << name << ": " << w.out.toStdString();
    }
    // scan prints an array rather than an object, so it does not fit the table and is checked on
    // its own.
    CliWorld w;
    w.module(1, DeskModule());
    ASSERT_EQ(w.run(Args({"scan", "COM1", "--json"})), kExitOk);
    const QJsonObject found = QJsonDocument::fromJson(w.out.toUtf8()).array()[0].toObject();
    EXPECT_TRUE(found["baud"].isDouble());
    EXPECT_TRUE(found["address"].isDouble());
}

}  // namespace
}  // namespace tqm::testing
