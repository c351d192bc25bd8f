// tqm8lk-cli against simulated modules in virtual time: every value by name, refusals,
// exception names, reset, restart, exit codes and JSON.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "cli/command_util.h"
#include "cli_world.h"
#include "module/registers.h"
#include "module/request.h"
#include "rtu/frame_helpers.h"
#include "support/desk_module.h"
#include "support/scripted_pcomm.h"

namespace tqm::testing {
namespace {

// The bench module with auto-send every 30 s, so the interval reads as something but zero.
ModuleConfig Desk() {
    ModuleConfig c = DeskModule();
    // The interval is stored but auto-send itself stays off, as the "auto-send = off" row below
    // confirms, so the module sends nothing of its own between a test's requests and replies.
    c.intervalS = 30;
    return c;
}

TEST(CliRead, EveryValueByName) {
    CliWorld w;
    ModuleModel& m = w.module(1, Desk());
    // The id and the temperature are taken from the model itself, so the expectations follow
    // whatever the model holds instead of repeating a constant here.
    const std::uint16_t id = *m.ReadRegister(reg::kRandomId, 0);
    // The register is signed tenths in two's complement, so the raw 16 bits must go through int16
    // before the division: 0xFFFB is -5, shown as -0.5, and not 65531.
    const std::int16_t temp = static_cast<std::int16_t>(*m.ReadRegister(reg::kTemperature, 0));
    struct Row {
        const char* name;
        QString shown;
    };
    const Row rows[] = {
        {"offset", "offset = -0.5 °C"},
        {"update-time", "update-time = 3 s"},
        {"interval", "interval = 30 s"},
        {"station-address", "station-address = 7"},
        {"baud-rate", "baud-rate = 9600 baud"},
        {"parity", "parity = none"},
        {"stop-bits", "stop-bits = 1"},
        {"led-mode", "led-mode = mode-2"},
        {"sensor-type", "sensor-type = SHT30"},
        {"led-switch", "led-switch = on"},
        {"auto-send", "auto-send = off"},
        {"protocol", "protocol = 2"},
        {"id", QStringLiteral("id = %1").arg(id)},
    };
    // The rows can share one world because a read leaves the module as it was. The comparison is
    // for equality, so a second line or text left from the run before fails the row.
    for (const Row& row : rows) {
        EXPECT_EQ(w.run(Args({"read", "COM1", "--address", "7", row.name})), kExitOk)
            << row.name << w.err.toStdString();
        EXPECT_EQ(w.out, row.shown + "\n") << row.name;
    }
    // The temperature walks; it is read as tenths.
    ASSERT_EQ(w.run(Args({"read", "COM1", "--address", "7", "temperature"})), kExitOk);
    EXPECT_TRUE(w.out.startsWith("temperature = ")) << w.out.toStdString();
    EXPECT_TRUE(w.out.endsWith(" °C\n"));
    // Cuts the number out by position: "temperature = " is 14 characters and " °C\n" is 4, the
    // degree sign being one QChar. "temperature = 25.1 °C\n" has 22, so 22 - 14 - 4 leaves the 4
    // of "25.1".
    const double shown = w.out.mid(14, w.out.size() - 14 - 4).toDouble();
    // The reference was taken at time 0 and the reading comes after thirteen other commands, so
    // the two differ by the walk in between. The tolerance is in degrees, hence the tenths divided
    // by 10.
    EXPECT_NEAR(shown, temp / 10.0, 1.6);
}

TEST(CliRead, AllValuesInOrderAndAsJson) {
    CliWorld w;
    w.module(1, Desk());
    // The module sits at station 7 and still answers a request to address 0, which lets a command
    // reach it without knowing its station.
    ASSERT_EQ(w.run(Args({"read", "COM1", "--address", "0"})), kExitOk) << w.err.toStdString();
    // Without trimmed() the final newline would give split() an empty fifteenth entry.
    const QStringList lines = w.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 14);
    EXPECT_TRUE(lines[0].startsWith("temperature = "));
    EXPECT_EQ(lines[13].section(" = ", 0, 0), "id");

    ASSERT_EQ(w.run(Args({"read", "COM1", "--address", "7", "--json"})), kExitOk);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(w.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << w.out.toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o.size(), 14);
    EXPECT_DOUBLE_EQ(o["offset"].toDouble(), -0.5);
    EXPECT_EQ(o["update-time"].toInt(), 3);
    // A value chosen from a list is exported as text, even where the text looks like a number,
    // while a measured or counted value is a JSON number. toString() gives an empty string for a
    // JSON number, so this line checks the type as well.
    EXPECT_EQ(o["baud-rate"].toString(), "9600");
    EXPECT_EQ(o["sensor-type"].toString(), "SHT30");
    EXPECT_EQ(o["station-address"].toInt(), 7);
    EXPECT_TRUE(o["temperature"].isDouble());
}

TEST(CliRead, SensorErrorAndNoReply) {
    CliWorld w;
    ModuleModel& m = w.module(1, Desk());
    m.Faults().sensorError = true;
    // A broken sensor is still an answer from the module, so the command succeeds and puts the
    // error where the value would stand.
    EXPECT_EQ(w.run(Args({"read", "COM1", "--address", "7", "temperature"})), kExitOk);
    EXPECT_EQ(w.out, "temperature = sensor error\n");
    EXPECT_EQ(w.run(Args({"read", "COM1", "--address", "7", "--json", "temperature"})), kExitOk);
    // In JSON the value becomes an object with an "error" key, so a consumer that expects a number
    // can tell it from a reading.
    EXPECT_EQ(QJsonDocument::fromJson(w.out.toUtf8()).object()["temperature"].toObject()["error"],
              "sensor error");

    // Another station address: no reply within the time-out, exit 1, one line why.
    const std::uint64_t before = w.sched.now();
    EXPECT_EQ(w.run(Args({"read", "COM1", "--address", "8", "--timeout", "250", "id"})),
              kExitFailed);
    // The failed value keeps its line on stdout, and the reason is given on stderr too.
    EXPECT_EQ(w.out, "id = no reply\n");
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: id: no reply");
    // The request's 8 characters at 9600 baud (8.3 ms) and the 250 ms time-out.
    EXPECT_GE(w.sched.now() - before, 258u);
    // The upper bound also rules out a silent second try, which would add another 250 ms time-out.
    EXPECT_LE(w.sched.now() - before, 262u);
}

TEST(CliRead, EndsAReplyAtItsLengthNotAtTheWindowsTimers) {
    CliWorld w;
    w.module(1, Desk());
    const std::uint64_t before = w.sched.now();
    ASSERT_EQ(w.run(Args({"read", "COM1", "--address", "7", "update-time"})), kExitOk);
    EXPECT_EQ(w.out, "update-time = 3 s\n");
    // One request (with the register's neighbour, see CliRead.AsFewRequestsAsTheModuleAllows):
    // 8 characters out, the module's 3.5-character silence and 5 ms turnaround, 9 back: about
    // 27 ms at 9600 baud, where the window would take about 450 ms.
    EXPECT_EQ(w.written(), 1u);
    // The reply's 9 characters are station, function, byte count, two registers of 2 bytes and a
    // CRC of 2. The bound leaves about 3 ms over the 27 ms, far too little for a timer-based end
    // of frame to slip in.
    EXPECT_LE(w.sched.now() - before, 30u);
}

TEST(CliRead, ExceptionRepliesShowTheirNames) {
    const std::pair<std::uint8_t, const char*> rows[] = {
        {1, "illegal function"}, {2, "illegal data address"}, {3, "illegal data value"}};
    for (const auto& [code, name] : rows) {
        VirtualScheduler sched;
        VirtualClock tick{sched};
        VirtualLineClock clock{sched};
        // A module that answers every request with the one exception, 20 ms later.
        ScriptedPComm port(sched);
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding by its name. The port and scheduler are captured by reference and outlive the
        // command run below.
        port.onWrite = [&sched, &port, code = code](const Bytes& q) {
            // An exception reply repeats the station, sets the top bit of the function code and
            // carries the exception code as its one data byte: a read, 0x03, comes back as 0x83.
            Bytes reply{q[0], static_cast<std::uint8_t>(q[1] | 0x80), code};
            std::uint8_t lo = 0;
            std::uint8_t hi = 0;
            // The CRC covers the 3 bytes before it and goes out low byte first. In the wrong order
            // the reply would read as a CRC error and not as an exception.
            GetCRC(reply, 3, lo, hi);
            reply.push_back(lo);
            reply.push_back(hi);
            port.arriveAt(sched.now() + 20, reply);
        };
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        // The environment is put together by hand here because the port is a scripted one. For the
        // same reason the arguments below start with the program name, which the tests that go
        // through CliWorld::run leave out.
        CliEnv env{port, tick, clock, {kDefaultResetCode, kDefaultRestartCode}, o, e};
        EXPECT_EQ(RunCli(Args({"tqm8lk-cli", "read", "COM1", "id"}), env), kExitFailed);
        // QTextStream buffers what it is given, so both strings may still be empty until the
        // streams are flushed.
        o.flush();
        e.flush();
        EXPECT_EQ(out, QStringLiteral("id = %1\n").arg(name));
        EXPECT_TRUE(err.contains(QStringLiteral("id: %1").arg(name))) << err.toStdString();
    }
}

TEST(CliWrite, EveryWritableValueByNameAndReadBack) {
    struct Row {
        const char* assignment;
        std::uint16_t reg;
        std::uint16_t raw;
        const char* shown;
    };
    // The raw column is what the register must hold afterwards. Offsets are tenths in two's
    // complement: 1.5 is 15, and -12.8 is -128, or 0xFF80. List values are stored as codes that
    // differ from their text: 19200 baud is 6 and protocol 1 is 0.
    const Row rows[] = {
        {"offset=1.5", reg::kOffset, 15, "offset = 1.5 °C"},
        {"offset=-12.8", reg::kOffset, 0xFF80, "offset = -12.8 °C"},
        {"update-time=300", reg::kUpdateTime, 300, "update-time = 300 s"},
        {"interval=600", reg::kInterval, 600, "interval = 600 s"},
        {"baud-rate=19200", reg::kBaud, 6, "baud-rate = 19200 baud (takes effect at restart)"},
        {"parity=even", reg::kParity, 2, "parity = even (takes effect at restart)"},
        {"stop-bits=2", reg::kStopBits, 1, "stop-bits = 2 (takes effect at restart)"},
        {"led-mode=off", reg::kFlashMode, 0, "led-mode = off"},
        {"sensor-type=SHT40", reg::kSensorType, 3, "sensor-type = SHT40"},
        {"led-switch=off", reg::kLedSwitch, 0, "led-switch = off"},
        {"auto-send=on", reg::kAutoSend, 1, "auto-send = on"},
        {"protocol=1", reg::kProtocol, 0, "protocol = 1"},
    };
    for (const Row& row : rows) {
        // A fresh world for each row starts the request count at zero and the module from the same
        // settings, so no row depends on the one before it.
        CliWorld w;
        ModuleModel& m = w.module(1, Desk());
        EXPECT_EQ(w.run(Args({"write", "COM1", "--address", "7", row.assignment})), kExitOk)
            << row.assignment << ": " << w.err.toStdString();
        EXPECT_EQ(w.out, QString::fromUtf8(row.shown) + "\n");
        // The register is read from the model directly, so a read-back that merely echoed the
        // request could not hide a value that was not stored.
        EXPECT_EQ(m.ReadRegister(row.reg, w.sched.now()), row.raw) << row.assignment;
        // For the record the module's id and the value it held, then the write and the
        // read-back.
        ASSERT_EQ(w.written(), 4u);
        EXPECT_EQ(w.ports.written(1)[0], Frame(ReadRequest(7, reg::kRandomId)));
        // Byte 1 of a frame is the function code: 0x03 reads registers, 0x06 writes a single one.
        // The old value has to be read before the write, or the record would hold the new value as
        // the setting before.
        EXPECT_EQ(w.ports.written(1)[1][1], 0x03);
        EXPECT_EQ(w.ports.written(1)[2][1], 0x06);
        EXPECT_EQ(w.ports.written(1)[3][1], 0x03);
    }
}

TEST(CliWrite, StationAddressIsFollowedForTheReadBack) {
    CliWorld w;
    ModuleModel& m = w.module(1, Desk());
    // The address comes first on purpose. The module answers at 12 as soon as it is written,
    // without a restart, so both the read-back of the address and the whole exchange for the
    // interval must already go to 12.
    ASSERT_EQ(w.run(Args({"write", "COM1", "--address", "7", "station-address=12", "interval=5"})),
              kExitOk)
        << w.err.toStdString();
    EXPECT_EQ(m.Address(), 12);
    EXPECT_EQ(*m.ReadRegister(reg::kInterval, w.sched.now()), 5);
}

TEST(CliWrite, RefusalsSendNothing) {
    // The second column is the start of the message, after the program's name. The offset limit is
    // a signed byte of tenths, -128 to 127, so 12.8 (128 tenths) is the first value above it.
    const char* rows[][2] = {
        {"offset=12.8", "offset: 12.8 is outside -12.8 ... 12.7"},
        {"offset=ten", "offset: 'ten' is not a number"},
        {"baud-rate=43000", "baud-rate: 43000 is not supported by the module"},
        {"parity=mark", "parity: 'mark' is not one of: none, odd, even"},
        {"station-address=300", "station-address: 300 is outside 1 ... 247"},
        {"temperature=20", "temperature: read only"},
        {"id=5", "id: read only"},
        {"colour=red", "unknown value name 'colour'"},
        {"offset", "'offset' is not NAME=VALUE"},
        {"=5", "'=5' is not NAME=VALUE"},
    };
    for (const auto& row : rows) {
        CliWorld w;
        ModuleModel& m = w.module(1, Desk());
        // A good value first: nothing is sent at all when any value is refused.
        EXPECT_EQ(w.run(Args({"write", "COM1", "--address", "7", "interval=9", row[0]})),
                  kExitUsage)
            << row[0];
        EXPECT_TRUE(w.lastError().startsWith(QStringLiteral("tqm8lk-cli: ") + row[1]))
            << w.lastError().toStdString();
        EXPECT_EQ(w.written(), 0u) << row[0];
        // The interval is still the 30 from Desk(), so the valid assignment in front of the
        // refused one was held back too. The command has to check the whole list before it opens
        // an exchange.
        EXPECT_EQ(*m.ReadRegister(reg::kInterval, w.sched.now()), 30);
    }
}

TEST(CliWrite, VerificationCatchesAModuleThatForgets) {
    CliWorld w;
    ModuleModel& m = w.module(1, Desk());
    // The module acknowledges a write to this register but keeps the old value, so the reply to
    // the write looks normal and the read-back alone shows the loss: 30 is still what Desk() set.
    m.Faults().forgetWrites = {reg::kInterval};
    EXPECT_EQ(w.run(Args({"write", "COM1", "--address", "7", "interval=60"})), kExitFailed);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: interval: wrote 60, read back 30");
    // The module still forgets the value here. Without the read-back, success means just that the
    // write was acknowledged.
    EXPECT_EQ(w.run(Args({"write", "COM1", "--address", "7", "--no-verify", "interval=60"})),
              kExitOk);
    // Each run reads the id and the value first; the second write is not read back.
    EXPECT_EQ(w.written(), 4u + 3u);
}

TEST(CliReset, InsideTheWindowAfterPowerUp) {
    CliWorld w;
    ModuleConfig c = Desk();
    c.line.baud = 9600;
    ModuleModel& m = w.module(1, c);
    w.sched.advance(10000);  // powered up long ago: the window is closed
    // The technician switches the module off and on 4 s after the command started.
    w.sched.scheduleIn(4000, [&w] { w.ports.powerCycle(1); });
    EXPECT_EQ(w.run(Args({"reset", "COM1", "--address", "0"})), kExitOk) << w.err.toStdString();
    // The prompt goes to stderr, so stdout holds the result alone, as the exact comparison below
    // requires.
    EXPECT_TRUE(w.err.startsWith("power the module on now\n"));
    EXPECT_EQ(w.out, "reset: the module now uses 9600 baud, 8N1, station address 1\n");
    EXPECT_EQ(m.Address(), 1);
}

// With --json, reset and restart say what they did as JSON, like every other command.
TEST(CliJson, ResetAndRestartAnswerInJson) {
    CliWorld w;
    w.module(1, Desk());
    // No power cycle is needed: the world has just started, so the module is still inside its
    // window after power-up.
    ASSERT_EQ(w.run(Args({"reset", "COM1", "--address", "7", "--json"})), kExitOk)
        << w.err.toStdString();
    const QJsonObject reset = QJsonDocument::fromJson(w.out.toUtf8()).object();
    EXPECT_EQ(reset.value("reset").toBool(), true) << w.out.toStdString();
    EXPECT_EQ(reset.value("baud").toInt(), 9600);
    EXPECT_EQ(reset.value("address").toInt(), 1);
    // The reset moved the module from station 7 to station 1, so the restart must be addressed to
    // 1; at 7 it would get no reply.
    ASSERT_EQ(w.run(Args({"restart", "COM1", "--address", "1", "--json"})), kExitOk)
        << w.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(w.out.toUtf8()).object().value("restarted").toBool(), true)
        << w.out.toStdString();
}

TEST(CliReset, OutsideTheWindowIsRefused) {
    CliWorld w;
    ModuleModel& m = w.module(1, Desk());
    w.sched.advance(10000);
    // Nothing switches the module off and on during this wait, so the window closed by the 10 s
    // above stays closed and the command has to give up with the module's own refusal.
    EXPECT_EQ(w.run(Args({"reset", "COM1", "--address", "7", "--wait", "5"})), kExitFailed);
    EXPECT_EQ(w.lastError(),
              "tqm8lk-cli: reset: the module refused the reset code (illegal data value); it "
              "takes it only within 2 s after power-up");
    // A refused reset leaves the module where it was, at station 7.
    EXPECT_EQ(m.Address(), 7);
}

TEST(CliReset, CodesComeFromTheSettings) {
    CliWorld w;
    ModuleConfig c = Desk();
    // These are the codes the module accepts. The program still uses its own from w.codes, so the
    // first restart is refused, and the second passes once both sides agree.
    c.codes = {0x1234, 0x4321};
    ModuleModel& m = w.module(1, c);
    EXPECT_EQ(w.run(Args({"restart", "COM1", "--address", "7"})), kExitFailed);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: restart: illegal data value");
    w.codes = {0x1234, 0x4321};
    // Written straight into the model, code 6 (19200 baud) is stored but not yet in force. The
    // next command therefore still reaches the module at its old rate, and the changed line speed
    // proves that a restart took place.
    m.WriteRegister(reg::kBaud, 6, w.sched.now());
    EXPECT_EQ(w.run(Args({"restart", "COM1", "--address", "7"})), kExitOk);
    EXPECT_EQ(m.Line().baud, 19200) << "the stored rate is in force after the restart";
}

TEST(CliExit, UsageAndPortErrors) {
    struct Row {
        QStringList args;
        int code;
        const char* message;
    };
    const Row rows[] = {
        {Args({"frobnicate"}), kExitUsage, "unknown command 'frobnicate'"},
        {Args({"read"}), kExitUsage, "read: which port?"},
        {Args({"read", "COM1", "--baud", "12345"}), kExitUsage, "--baud: '12345'"},
        {Args({"read", "COM1", "--address", "248"}), kExitUsage, "--address: '248'"},
        {Args({"read", "COM1", "--parity", "mark"}), kExitUsage, "--parity: 'mark'"},
        {Args({"read", "COM1", "--stop", "1.5"}), kExitUsage, "--stop: '1.5'"},
        {Args({"read", "COM1", "--timeout", "0"}), kExitUsage, "--timeout: '0'"},
        {Args({"read", "COM1", "--bogus"}), kExitUsage, "Unknown option 'bogus'."},
        {Args({"read", "COM1", "tempo"}), kExitUsage, "unknown value name 'tempo'"},
        {Args({"read", "LPT1"}), kExitUsage, "'LPT1' is not a port"},
        {Args({"read", "COM101"}), kExitUsage, "'COM101' is not a port"},
        {Args({"read", "COM2"}), kExitPort, "COM2: cannot open"},
        {Args({"provision", "COM1"}), kExitUsage, "provision: nothing to set"},
        {Args({"watch", "COM1", "--every", "-1"}), kExitUsage, "--every:"},
        // Not a number: it must not slip past the range check into a wait.
        {Args({"watch", "COM1", "--every", "nan"}), kExitUsage, "--every:"},
        {Args({"reset", "COM1", "--wait", "nan"}), kExitUsage, "--wait:"},
        {Args({"reset", "COM1", "--wait", "inf"}), kExitUsage, "--wait:"},
    };
    for (const Row& row : rows) {
        CliWorld w;
        // The world has COM1 and no other port. COM2 is thus a proper name that cannot be opened,
        // a port error, while LPT1 and COM101 are refused as names, a usage error.
        w.module(1, Desk());
        EXPECT_EQ(w.run(row.args), row.code) << row.args.join(' ').toStdString();
        EXPECT_TRUE(w.lastError().startsWith(QStringLiteral("tqm8lk-cli: ") + row.message))
            << w.lastError().toStdString();
        // A usage error must not bring the help text or a second message with it, so scripts can
        // rely on one line.
        EXPECT_EQ(w.err.count('\n'), 1) << "one line: " << w.err.toStdString();
    }
}

TEST(CliExit, AnOperationsEndGivesItsExitCode) {
    EXPECT_EQ(ExitCode(OperationEnd::Pass()), kExitOk);
    EXPECT_EQ(ExitCode(OperationEnd::Fail(QStringLiteral("offset: no reply"))), kExitFailed);
    EXPECT_EQ(ExitCode(OperationEnd::Lost(QStringLiteral("port lost"))), kExitPort);
    EXPECT_EQ(ExitCode(OperationEnd::Stop(QStringLiteral("stopped"))), kExitStopped);
    EXPECT_EQ(ExitCode(OperationEnd{}), kExitFailed) << "an end never set is no pass";
}

// The adapter pulled out while a command works on its module: every command that runs an
// operation of several requests says the port and exits kExitPort.
TEST(CliExit, APortLostMidOperationEndsEveryCommandAsThePort) {
    struct Row {
        QStringList args;
        std::uint64_t unplugMs;  // after the command's start: while its requests go on
        const char* message;
        bool recorded;  // a change begun leaves its record; a dump, or a write lost at its
                        // first read of the module's id, has none
    };
    // The moments are chosen against the line speed. A request's 8 characters take 8.3 ms at 9600
    // baud, so at 10 ms the write's first read cannot have been answered and there is no module id
    // to record.
    const Row rows[] = {
        {Args({"dump", "COM1"}), 30, "COM1: offset: port lost", false},
        {Args({"write", "COM1", "offset=1.2"}), 10, "COM1: port lost", false},
        {Args({"readdress", "COM1", "--to", "9"}), 30, "COM1: port lost", true},
        {Args({"calibrate", "COM1", "--reference", "25"}), 30,
         "COM1: reading the module's settings failed: port lost", true},
        {Args({"calibrate", "COM1", "--address", "1,2", "--reference", "25"}), 30,
         "COM1: port lost", true},
    };
    for (const Row& row : rows) {
        CliWorld w;
        w.module(1, At(9600, 1, 3));
        // A second module, at station 2 on the same port, gives the calibration of "1,2" both of
        // its stations.
        w.joined(1, At(9600, 2, 4));
        // The delay counts from now, and virtual time does not move before the run starts, so
        // unplugMs is the time since the command's start.
        w.sched.scheduleIn(row.unplugMs, [&w] { w.ports.unplug(1); });
        EXPECT_EQ(w.run(row.args), kExitPort) << row.args.join(' ').toStdString();
        EXPECT_EQ(w.lastError(), QStringLiteral("tqm8lk-cli: ") + QString::fromUtf8(row.message))
            << row.args.join(' ').toStdString();
        EXPECT_EQ(!w.records.kept.empty(), row.recorded) << row.args.join(' ').toStdString();
    }
}

// What Qt says on its own (e.g. the parser about an option declared twice) while a test runs.
QStringList gQtSaid;
void KeepQtMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    gQtSaid << text;
}

TEST(CliExit, HelpForEachCommand) {
    for (const char* command :
         {"ports", "read", "write", "reset", "restart", "scan", "watch", "provision", "dump",
          "diff", "calibrate", "records", "survey", "readdress"}) {
        CliWorld w;
        gQtSaid.clear();
        // The handler is process-wide. It is put back straight after the run, before the
        // expectations, so that Qt's messages from other tests are neither swallowed nor counted
        // here.
        const QtMessageHandler before = qInstallMessageHandler(KeepQtMessage);
        // No port is given, although a command such as read refuses to run without one, so --help
        // has to be dealt with before the arguments are checked.
        const int code = w.run(Args({command, "--help"}));
        qInstallMessageHandler(before);
        EXPECT_EQ(code, kExitOk) << command;
        EXPECT_TRUE(w.out.startsWith(QStringLiteral("Usage: tqm8lk-cli ") + command))
            << w.out.toStdString();
        // Each option declared once: the parser warns about a second declaration.
        EXPECT_TRUE(gQtSaid.isEmpty()) << command << ": " << gQtSaid.join(' ').toStdString();
    }
    CliWorld w;
    EXPECT_EQ(w.run(Args({"--help"})), kExitOk);
    EXPECT_TRUE(w.out.contains("provision")) << w.out.toStdString();
}

TEST(CliPorts, NumberedAsTheWindowNumbersThem) {
    CliWorld w;
    // The ports are added out of order to show that the list is sorted by number, not by when a
    // port appeared.
    w.ports.addPort(3, QStringLiteral("/dev/ttyUSB0"));
    w.ports.addPort(1, QStringLiteral("/dev/pts/7"));
    w.ports.addPort(5, QStringLiteral("/dev/ttyS0"));
    // A busy port is left out of the list: COM5 appears in neither the text nor the JSON below.
    w.ports.setState(5, SimulatedPorts::State::Busy);
    ASSERT_EQ(w.run(Args({"ports"})), kExitOk);
    EXPECT_EQ(w.out, "COM1\t/dev/pts/7\nCOM3\t/dev/ttyUSB0\n");
    ASSERT_EQ(w.run(Args({"ports", "--json"})), kExitOk);
    const QJsonArray a = QJsonDocument::fromJson(w.out.toUtf8()).array();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[1].toObject()["port"], "COM3");
    EXPECT_EQ(a[1].toObject()["device"], "/dev/ttyUSB0");
}

// --rs485 asks the back-end for direction control before the port opens; without it nothing.
TEST(CliRs485, OnlyWhenAskedAndOnlyForCommandsThatOpenAPort) {
    CliWorld w;
    w.ports.addPort(1);
    w.joined(1, At(9600, 1));
    ASSERT_EQ(w.run(Args({"read", "COM1", "temperature"})), kExitOk) << w.err.toStdString();
    EXPECT_EQ(w.rs485Asked, 0);
    ASSERT_EQ(w.run(Args({"read", "COM1", "temperature", "--rs485"})), kExitOk)
        << w.err.toStdString();
    EXPECT_EQ(w.rs485Asked, 1);
    // The ports command opens no port, so the option is a usage error there, and the count staying
    // at 1 shows that the back-end was not asked.
    EXPECT_EQ(w.run(Args({"ports", "--rs485"})), kExitUsage);
    EXPECT_EQ(w.rs485Asked, 1);
}

// A USB adapter's latency timer is said beside its device, read from sysfs and never changed.
TEST(CliPorts, SayAUsbAdaptersLatencyTimer) {
    // A temporary directory stands in for the sysfs tree, with the path under it that the program
    // looks up for ttyUSB0. It is deleted when the test ends.
    QTemporaryDir sys;
    ASSERT_TRUE(QDir().mkpath(sys.filePath("bus/usb-serial/devices/ttyUSB0")));
    QFile timer(sys.filePath("bus/usb-serial/devices/ttyUSB0/latency_timer"));
    ASSERT_TRUE(timer.open(QIODevice::WriteOnly));
    timer.write("16\n");
    // Closing flushes the text to disk; without it the command could find an empty file.
    timer.close();
    CliWorld w;
    w.sysfsRoot = sys.path();
    w.ports.addPort(3, QStringLiteral("/dev/ttyUSB0"));
    w.ports.addPort(1, QStringLiteral("/dev/pts/7"));
    ASSERT_EQ(w.run(Args({"ports"})), kExitOk);
    EXPECT_EQ(w.out, "COM1\t/dev/pts/7\nCOM3\t/dev/ttyUSB0\tlatency timer 16 ms\n");
    ASSERT_EQ(w.run(Args({"ports", "--json"})), kExitOk);
    const QJsonArray a = QJsonDocument::fromJson(w.out.toUtf8()).array();
    ASSERT_EQ(a.size(), 2);
    // A device without a timer has no such key at all, so it cannot be mistaken for one whose
    // timer is 0.
    EXPECT_FALSE(a[0].toObject().contains("latency_timer_ms"));
    EXPECT_EQ(a[1].toObject()["latency_timer_ms"].toInt(), 16);
    // The survey says it before it starts.
    w.joined(3, At(9600, 1));
    // One rate, parity and stop-bit setting keeps the survey to the combination the module uses,
    // as it is the notice on stderr that matters here.
    ASSERT_EQ(w.run(Args({"survey", "COM3", "--baud", "9600", "--parity", "none", "--stop", "1"})),
              kExitOk)
        << w.err.toStdString();
    EXPECT_TRUE(w.err.contains("survey: COM3 is a USB adapter with a latency timer of 16 ms"))
        << w.err.toStdString();
    QFile back(sys.filePath("bus/usb-serial/devices/ttyUSB0/latency_timer"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The file still holds exactly what was put in, newline included, after two listings and a
    // survey.
    EXPECT_EQ(back.readAll(), "16\n");
}

}  // namespace
}  // namespace tqm::testing
