/*
 * Runs the simulator as a separate process and speaks to it over its pseudo-terminal, checking the
 * bytes that come back and what the simulator logs. Most tests take the same path: start
 * SimProcess, open its link with a client, write a request frame, then compare the reply as hex
 * text, so that a failure prints readable bytes. ToolLayer goes through the tool's own serial
 * layer instead, and SimOptionsRefused needs no port because the program must exit at once. Log
 * lines also serve as synchronisation: a test waits for one before it closes, reopens or changes
 * settings, since the two processes otherwise run in no fixed order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <csignal>
#include <memory>

#include "serial/ccomm.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/qt_timer.h"
#include "support/sim_process.h"
#include "tests/sim/frame_text.h"

namespace tqm::testing {
namespace {

// QtTimer and QSerialPort need an application object.
class QtApp : public ::testing::Environment {
  public:
    void SetUp() override {
        // If an application exists already, app_ stays null and TearDown has nothing to delete.
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    // Before static destruction, while Qt's own globals are still there.
    void TearDown() override { app_.reset(); }

  private:
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does.
    // They are members for that reason, declared before app_ so that they are also destroyed after
    // it.
    int argc_ = 1;
    char name_[16] = "sim_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment, so it must not be deleted here; the pointer exists only to give
// the call a place.
[[maybe_unused]] ::testing::Environment* const kQtApp =
    ::testing::AddGlobalTestEnvironment(new QtApp);

// Both frames are written out with their CRC, while Framed() elsewhere appends it. The first reads
// one register from station 1, the second five registers from station 0, which a module answers
// under its own address.
const Bytes kReadTemperature = Hex("01 03 00 00 00 01 84 0A");
const Bytes kProbe = Hex("00 03 00 00 00 05 84 18");

TEST(SimOverPty, AnswersAReadAndTheProbe) {
    SimProcess sim({"--sensor-error"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    PtyClient c(sim.link(), 9600);
    ASSERT_TRUE(c.isOpen());
    c.write(kReadTemperature);
    // With --sensor-error the temperature register reads F8 00, so the whole reply is known in
    // advance. One register makes 7 bytes: address, function, byte count, two data bytes and two
    // of CRC.
    EXPECT_EQ(HexText(c.read(7)), HexText(Framed("01 03 02 F8 00")));
    c.write(kProbe);
    // Five registers make 3 + 10 + 2 = 15 bytes. The data are registers 0 to 4 in order: F8 00,
    // then 00 01 (the address), 00 01, 00 05 and 00 00.
    EXPECT_EQ(HexText(c.read(15)), HexText(Framed("01 03 0A F8 00 00 01 00 01 00 05 00 00")));
    EXPECT_TRUE(sim.waitFor("RX 00 03 00 00 00 05 84 18"));
    EXPECT_TRUE(sim.waitFor("TX 01 03 0A F8 00"));
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(QFileInfo(sim.link()).isSymLink()) << "the link goes with the simulator";
}

// A pseudo-terminal hands a request over at once; the simulator still hears its end only after
// its characters' time and 3.5 characters of silence, as a module on a line does, and its
// answer takes its own characters' time. At 1200 baud (8.3 ms a character): 8 + 3.5 + 7
// characters and the 5 ms turnaround, at least 159 ms from the write to the answer's last byte.
TEST(SimOverPty, AnswersNoSoonerThanALineWould) {
    SimProcess sim({"--baud", "1200"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    PtyClient c(sim.link(), 1200);
    ASSERT_TRUE(c.isOpen());
    QElapsedTimer t;
    // Started before the write so that the request's own time on the line is counted. Only a lower
    // bound is checked, so a slow machine cannot fail the test.
    t.start();
    c.write(kReadTemperature);
    EXPECT_EQ(c.read(7).size(), 7u);
    EXPECT_GE(t.elapsed(), 159);
    EXPECT_EQ(sim.stop(), 0);
}

// The tool's own serial layer: the QSerialPort back-end with only this port, and cComm, which
// hands on every read as the port reports it.
class ToolSide {
  public:
    // The port map holds its own copy of the link and offers it as port 1, the number the tests
    // pass to OpenComm. The receive handler captures this, so the object must stay where it was
    // built.
    explicit ToolSide(const QString& link)
        : backend([link] {
              return QMap<int, QString>{{1, link}};
          }),
          comm(backend, clock) {
        comm.InitObject(poll);
        comm.Received.connect([this](const Bytes& b) {
            got.insert(got.end(), b.begin(), b.end());
            lastAt.start();
        });
    }
    // Waits for bytes, then for 100 ms without more: one burst.
    bool waitForBurst(int timeoutMs = 5000) {
        QDeadlineTimer d(timeoutMs);
        // The test for an empty buffer comes first because lastAt is not started until the first
        // bytes arrive. With reads at 0, 30 and 60 ms the loop ends a little after 160 ms. Events
        // are processed here because the port and the timer deliver only through the event loop.
        while (!d.hasExpired() && (got.empty() || lastAt.elapsed() <= 100))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // True also when the deadline passed while bytes were still coming, so the caller has to
        // compare the content.
        return !got.empty();
    }
    Bytes take() {
        Bytes b;
        // Swapping leaves got empty, so the next waitForBurst waits for new bytes instead of
        // returning on old ones.
        b.swap(got);
        return b;
    }
    // The declaration order matters: comm is built from backend and clock, so it comes after them
    // and is destroyed before them.
    QtSerialBackend backend;
    QtTickClock clock;
    QtTimer poll;
    cComm comm;
    Bytes got;
    QElapsedTimer lastAt;
};

struct WrongSetting {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::int32_t baud;
    std::int32_t stopBit;  // 0 one, 1 two
    std::int32_t parity;   // 0 none, 1 odd, 2 even
};

class ToolLayer : public ::testing::TestWithParam<WrongSetting> {};

TEST_P(ToolLayer, SilentAtAWrongSettingAndAnswersAgainAtTheRightOne) {
    const WrongSetting& w = GetParam();
    SimProcess sim({"--sensor-error"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    ToolSide tool(sim.link());

    // Remembers where the log stands before the request, so that the wait below looks only at what
    // follows.
    const int mark = sim.outputSize();
    ASSERT_EQ(tool.comm.OpenComm(1, w.baud, w.stopBit, w.parity), cComm::Opened)
        << tool.comm.LastOpenError().toStdString();
    tool.comm.SendData(kReadTemperature);
    // The port is closed only after the simulator has logged the request as ignored. Closing
    // sooner could leave it unheard, and the silence checked below would then prove nothing.
    ASSERT_TRUE(sim.waitFor("(ignored: port at", 10000, mark)) << sim.output().toStdString();
    tool.comm.CloseComm();
    EXPECT_TRUE(tool.got.empty());

    ASSERT_EQ(tool.comm.OpenComm(1, 9600, 0, 0), cComm::Opened);
    tool.comm.SendData(kReadTemperature);
    ASSERT_TRUE(tool.waitForBurst()) << sim.output().toStdString();
    // Nothing from the ignored request is mixed in: exactly one reply.
    EXPECT_EQ(HexText(tool.take()), HexText(Framed("01 03 02 F8 00")));
    tool.comm.CloseComm();
    EXPECT_EQ(sim.stop(), 0);
}

// Each row departs from the simulator's 9600 8N1 in exactly one setting. Even parity is left out
// because a pseudo-terminal cannot show it, as the parity test below states.
const WrongSetting kWrong[] = {
    {"baud_19200", 19200, 0, 0},
    {"baud_4800", 4800, 0, 0},
    {"two_stop_bits", 9600, 1, 0},
    {"odd_parity", 9600, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, ToolLayer, ::testing::ValuesIn(kWrong),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimOverPty, ParityOddMustAgreeWhileEvenPassesForNone) {
    {
        SimProcess sim({"--parity", "odd"});
        ASSERT_TRUE(sim.started());
        PtyClient none(sim.link(), 9600, 'N');
        none.write(kReadTemperature);
        // The port side is logged as N/E since the two look alike here. The wait also makes sure
        // the request was judged before the client closes.
        EXPECT_TRUE(sim.waitFor("(ignored: port at 9600 8N/E1, module at 9600 8O1)"));
        none.close();
        PtyClient odd(sim.link(), 9600, 'O');
        odd.write(kReadTemperature);
        // Only the length is checked: no sensor error is set here, so the test fixes no
        // temperature.
        EXPECT_EQ(odd.read(7).size(), 7u);
    }
    {
        // A pty keeps no even-parity flag: even cannot be told from none and is answered.
        SimProcess sim(QStringList{});
        ASSERT_TRUE(sim.started());
        PtyClient even(sim.link(), 9600, 'E');
        even.write(kReadTemperature);
        EXPECT_EQ(even.read(7).size(), 7u);
    }
}

TEST(SimOverPty, ComOptionListsThePortWhileRunning) {
    const QString key = QStringLiteral("Ports/COM97");
    SimProcess sim({"--com", "97"});
    ASSERT_TRUE(sim.started());
    EXPECT_TRUE(sim.output().contains("port: COM97"));
    {
        // The simulator writes this entry from its own process. The inner scope ends this
        // QSettings object before the simulator is stopped.
        QSettings s(QStringLiteral("tqm8lk"), QString());
        EXPECT_EQ(s.value(key).toString(), sim.link());
    }
    EXPECT_EQ(sim.stop(), 0);
    QSettings s(QStringLiteral("tqm8lk"), QString());
    // Reloads what another process has changed, so the check sees the file as the simulator left
    // it.
    s.sync();
    EXPECT_FALSE(s.contains(key));
}

TEST(SimOverPty, ReplyNotReadBeforeCloseDoesNotGreetTheNextClient) {
    SimProcess sim(QStringList{});
    ASSERT_TRUE(sim.started());
    {
        PtyClient first(sim.link(), 9600);
        const int mark = sim.outputSize();
        first.write(kReadTemperature);
        // Once the reply is logged as sent, leaving the scope closes the client with those bytes
        // still unread.
        ASSERT_TRUE(sim.waitFor("TX 01 03 02", 10000, mark));
    }
    // Without this wait the next client's request could be discarded together with the old reply.
    ASSERT_TRUE(sim.waitFor("flushed"));
    PtyClient next(sim.link(), 9600);
    // Asks for register 2 rather than the temperature, so a leftover of the first reply would show
    // up in the comparison.
    next.write(Framed("01 03 00 02 00 01"));
    EXPECT_EQ(HexText(next.read(7)), HexText(Framed("01 03 02 00 01")));
    EXPECT_TRUE(next.readNow().empty());
}

TEST(SimOverPty, PowerCycleOnDemandBringsTheNewBaudRateIntoForce) {
    SimProcess sim(QStringList{});
    ASSERT_TRUE(sim.started());
    {
        PtyClient c(sim.link(), 9600);
        const Bytes w = Framed("01 06 00 03 00 06");  // 19200 from the next start
        c.write(w);
        // A single-register write is answered by an echo of the request, here 8 bytes. It is still
        // read at 9600, as the new rate waits for a restart.
        EXPECT_EQ(HexText(c.read(8)), HexText(w));
    }
    int mark = sim.outputSize();
    sim.send("power");
    // The start line shows the new rate in force; a client opened at 19200 before it could be
    // ignored.
    ASSERT_TRUE(sim.waitFor("module: address 1, 19200 8N1", 10000, mark));
    {
        PtyClient c(sim.link(), 19200);
        c.write(kReadTemperature);
        EXPECT_EQ(c.read(7).size(), 7u);
    }
    // A fresh mark, so that output from the first power cycle cannot satisfy the wait below.
    mark = sim.outputSize();
    sim.signal(SIGUSR1);
    EXPECT_TRUE(sim.waitFor("power cycle", 10000, mark));
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimOverPty, RestartEchoesAtTheOldSettingsThenUsesTheNewOnes) {
    SimProcess sim(QStringList{});
    ASSERT_TRUE(sim.started());
    PtyClient c(sim.link(), 9600);
    const Bytes stop2 = Framed("01 06 00 08 00 01");
    c.write(stop2);
    EXPECT_EQ(HexText(c.read(8)), HexText(stop2));
    const Bytes restart = Framed("01 06 00 25 A5 5A");
    c.write(restart);
    // The echo arrives while this client still has one stop bit, which shows that the restart
    // takes effect only after the answer.
    EXPECT_EQ(HexText(c.read(8)), HexText(restart));
    const int mark = sim.outputSize();
    c.close();
    // The simulator drops what waits on the line once its client has gone; a second client
    // that wrote before the simulator saw the first one go would lose its request with it.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("client closed"), 10000, mark))
        << sim.output().toStdString();
    PtyClient two(sim.link(), 9600, 'N', 2);
    two.write(kReadTemperature);
    EXPECT_EQ(two.read(7).size(), 7u);
}

TEST(SimOverPty, AutoSendsWithoutBeingAsked) {
    SimProcess sim({"--auto-send", "1", "--sensor-error"});
    ASSERT_TRUE(sim.started());
    PtyClient c(sim.link(), 9600);
    // Nothing is written first: the frame must come by itself, within 5 s at a sending interval of
    // 1.
    EXPECT_EQ(HexText(c.read(7, 5000)), HexText(Framed("01 03 02 F8 00")));

    SimProcess two({"--auto-send", "1", "--protocol", "2", "--sensor-error", "--address", "3"});
    ASSERT_TRUE(two.started());
    PtyClient d(two.link(), 9600);
    // Protocol 2 sends all five registers. Address 3 appears twice, as the first byte and as the
    // value of register 1.
    EXPECT_EQ(HexText(d.read(15, 5000)), HexText(Framed("03 03 0A F8 00 00 03 00 01 00 05 00 00")));
}

struct FaultCase {
    const char* name;
    QStringList args;
    // Hex text of every byte expected on the line, CRC and noise included; its byte count also
    // sets how much is read.
    std::string expected;  // "" for no reply: the simulator's log line says why
    const char* logLine;
};

class SimFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SimFaults, ShapeTheReplyOnThePty) {
    const FaultCase& f = GetParam();
    SimProcess sim(f.args + QStringList{"--sensor-error"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    PtyClient c(sim.link(), 9600);
    c.write(kReadTemperature);
    if (f.expected.empty()) {
        // The log line comes first: only after the simulator has dealt with the request does an
        // empty line mean that no reply was sent.
        EXPECT_TRUE(sim.waitFor(f.logLine));
        EXPECT_TRUE(c.readNow().empty());
        return;
    }
    // For noise_before this gives 2 + 7 = 9 bytes, for split the plain 7, since a pause adds no
    // bytes.
    const std::size_t n = Hex(f.expected).size();
    EXPECT_EQ(HexText(c.read(n, 8000)), f.expected);
    EXPECT_TRUE(sim.waitFor(f.logLine));
}

// Must stay above kFaults: both are built at run time, in the order of their definition, and the
// table copies this text.
const std::string kReply = HexText(Framed("01 03 02 F8 00"));

std::string WithBadCrc(Bytes frame) {
    // The CRC is the last two bytes, so in a 7-byte frame index 5 is changed. Flipping all its
    // bits guarantees a mismatch; the frame must have at least two bytes.
    frame[frame.size() - 2] ^= 0xFF;
    return HexText(frame);
}

// The log lines show how the reply was cut up, which the collected bytes cannot. With --split 3,
// 01 03 02 goes out first, so the second piece is logged as TX F8 00.
const FaultCase kFaults[] = {
    {"silent", {"--silent"}, "", "(silent fault)"},
    {"bad_crc", {"--bad-crc"}, WithBadCrc(Framed("01 03 02 F8 00")), "TX 01 03 02 F8 00"},
    {"noise_before", {"--noise-before", "FF 00"}, "FF 00 " + kReply, "TX FF 00"},
    {"noise_after", {"--noise-after", "AA", "--noise-gap", "50"}, kReply + " AA", "TX AA"},
    {"split", {"--split", "3", "--split-gap", "200"}, kReply, "TX F8 00"},
    {"slow_bytes", {"--slow-bytes", "40"}, kReply, "TX 01 03 02 F8 00"},
    {"other_station", {"--address", "2"}, "", "(for station 1)"},
};

INSTANTIATE_TEST_SUITE_P(Table, SimFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Several modules on one pseudo-terminal ---

TEST(SimBusOverPty, EachModuleAnswersItsOwnAddressAndNobodyElses) {
    // The modules given here join the simulator's own at address 1. Address 200 is C8 on the line.
    SimProcess sim({"--module", "address=7", "--module", "address=200,turnaround=9"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    PtyClient c(sim.link(), 9600);
    ASSERT_TRUE(c.isOpen());
    // Register 1 holds a module's address, so each reply names its sender twice and an answer from
    // the wrong module cannot pass.
    for (const auto& [req, reply] : {std::pair{"07 03 00 01 00 01", "07 03 02 00 07"},
                                     std::pair{"C8 03 00 01 00 01", "C8 03 02 00 C8"},
                                     std::pair{"01 03 00 01 00 01", "01 03 02 00 01"}}) {
        c.write(Framed(req));
        EXPECT_EQ(HexText(c.read(7)), HexText(Framed(reply))) << req;
    }
    c.write(Framed("05 03 00 01 00 01"));
    // What every module made of it, said once.
    EXPECT_TRUE(sim.waitFor("RX 05 03 00 01 00 01 D4 4E  (for station 5)\n"));
    EXPECT_TRUE(c.read(1, 300).empty());
}

TEST(SimBusOverPty, TwoModulesOnOneAddressCollideIntoBytesThatFailTheirCrc) {
    // Alike but for their random IDs: without the collision the bytes would make a good frame.
    SimProcess sim({"--module", "address=1,turnaround=6"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    PtyClient c(sim.link(), 9600);
    ASSERT_TRUE(c.isOpen());
    c.write(Framed("01 03 00 01 00 01"));
    // Seven bytes each, the second 1 ms later: about eight characters' time in all.
    const Bytes got = c.read(9, 500);
    // Full overlap would give 7 bytes; a 1 ms shift at 9600 baud, about 1.04 ms a character, gives
    // 8. The limits allow one either way.
    EXPECT_GE(got.size(), 7u) << HexText(got);
    EXPECT_LE(got.size(), 9u) << HexText(got);
    EXPECT_FALSE(CrcHolds(got)) << HexText(got);
    EXPECT_TRUE(sim.waitFor("(collision)"));
}

TEST(SimBusOverPty, AModuleAtAnotherRateHearsNothing) {
    SimProcess sim({"--module", "address=2,baud=19200"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    PtyClient c(sim.link(), 9600);
    ASSERT_TRUE(c.isOpen());
    // Station 0 addresses both modules, so only the difference in rate can keep the second one
    // quiet.
    c.write(Framed("00 03 00 01 00 01"));
    EXPECT_EQ(HexText(c.read(7)), HexText(Framed("01 03 02 00 01")));
    EXPECT_TRUE(c.read(1, 300).empty()) << "the module at 19200 answers nothing";
    EXPECT_TRUE(sim.waitFor("station 2: ignored: port at 9600 8N/E1, module at 19200 8N1"));
}

// Behind an adapter that echoes, with a latency timer: the request comes back first, then the
// reply, each in one lump.
TEST(SimAdapterOverPty, EchoAndLatency) {
    SimProcess sim({"--echo", "--latency", "16", "--turnaround", "20"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    EXPECT_TRUE(sim.waitFor("adapter: latency timer 16 ms, echoes what it sends"));
    PtyClient c(sim.link(), 9600);
    ASSERT_TRUE(c.isOpen());
    const Bytes request = Framed("01 03 00 01 00 01");
    c.write(request);
    // Echo and reply both begin with 01 03, so they are told apart by length: exactly 8 bytes are
    // taken here and the reply's 7 are left for the next read.
    EXPECT_EQ(HexText(c.read(8)), HexText(request));
    EXPECT_EQ(HexText(c.read(7)), HexText(Framed("01 03 02 00 01")));
}

struct BadOption {
    const char* name;
    QStringList args;
    const char* says;
};

class SimOptionsRefused : public ::testing::TestWithParam<BadOption> {};

TEST_P(SimOptionsRefused, WithAClearMessageAndExitCode2) {
    QProcess p;
    p.start(SimProcess::builtBinary(), GetParam().args);
    // A simulator that accepted the option would keep running, so it fails here after 10 s instead
    // of hanging the test.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(GetParam().says));
}

// Numbers outside the range, words in place of numbers and unknown names are all refused. Settings
// inside --module get the same checks, so address=300 is reported under --address, whereas latency
// belongs to the adapter and is no module setting at all.
const BadOption kBadOptions[] = {
    {"baud_56000", {"--baud", "56000"}, "not a rate of the module"},
    {"baud_text", {"--baud", "fast"}, "--baud needs a whole number"},
    {"address_0", {"--address", "0"}, "--address needs a whole number from 1 to 247"},
    {"parity_mark", {"--parity", "mark"}, "--parity needs none, odd or even"},
    {"stop_3", {"--stop", "3"}, "--stop needs a whole number from 1 to 2"},
    {"sensor", {"--sensor", "PT100"}, "--sensor needs"},
    {"offset", {"--offset", "13"}, "--offset needs degrees"},
    {"noise", {"--noise-before", "GG"}, "--noise-before needs bytes"},
    {"code", {"--reset-code", "12345"}, "--reset-code needs 1 to 4 hexadecimal digits"},
    {"com", {"--com", "101"}, "--com needs a whole number from 1 to 100"},
    {"unknown", {"--frobnicate"}, "Unknown option"},
    {"module_setting", {"--module", "colour=red"}, "--module takes the settings of a module"},
    {"module_address", {"--module", "address=300"}, "--address needs a whole number"},
    {"latency", {"--latency", "300"}, "--latency needs a whole number from 0 to 255"},
    {"jitter", {"--jitter", "-5"}, "--jitter needs a whole number from 0 to 10000"},
    {"module_jitter", {"--module", "address=2,jitter=x"}, "--jitter needs a whole number"},
    {"module_latency", {"--module", "address=2,latency=16"}, "--module takes the settings"},
};

INSTANTIATE_TEST_SUITE_P(Table, SimOptionsRefused, ::testing::ValuesIn(kBadOptions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tqm::testing
