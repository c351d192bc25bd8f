/*
 * Checks simulated serial ports and module models in virtual time, where arrivals can be predicted
 * to the millisecond. A written request takes its characters' time on the modelled line, a silence
 * ends the frame, and the module answers after its turnaround. Bytes become readable only as the
 * test advances the scheduler. At 9600 8N1 an eight-byte request is heard at 12 ms, and with a 5
 * ms turnaround the reply starts at 17 ms; many of the expected times below rest on these two
 * numbers. Later tests put cComm on top of the ports or several modules on one line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "serial/ccomm.h"
#include "support/simulated_ports.h"
#include "support/virtual_time.h"
#include "tests/sim/frame_text.h"

namespace tqm::testing {
namespace {

constexpr int kPort = 3;

// Takes a by value, so the caller's bytes stay as they are and the copy is extended and returned.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PortsTest : public ::testing::Test {
  protected:
    // ports works with the scheduler, so sched is declared before it below: built first and
    // destroyed last.
    PortsTest() : ports(sched) {}

    // The fatal checks end only this helper, not the test that called it. baudCode is an index
    // into the port's table of rates, not a rate: 12 stands for 9600 and 13 for 19200.
    void openAt(int baudCode, int mode) {
        ASSERT_EQ(ports.sio_open(kPort), SIO_OK);
        ASSERT_EQ(ports.sio_ioctl(kPort, baudCode, mode), SIO_OK);
    }
    // Returns what sio_write returns, a byte count or an error code, so that a test can check for
    // either.
    int write(const Bytes& b) {
        return ports.sio_write(kPort, reinterpret_cast<const char*>(b.data()),
                               static_cast<int>(b.size()));
    }
    // An error code is negative and the loop then does not run, so an error looks the same as no
    // data. Tests that care about the code call sio_read themselves.
    Bytes readAll() {
        char buf[1024];
        const int n = ports.sio_read(kPort, buf, sizeof buf);
        Bytes out;
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(buf[i]));
        return out;
    }
    // Moves on one millisecond at a time and gathers what each read returns.
    Bytes readFor(std::uint64_t ms) {
        // Bytes already waiting before the call come in with the first read, after one millisecond
        // has passed.
        Bytes all;
        for (std::uint64_t i = 0; i < ms; ++i) {
            sched.advance(1);
            const Bytes got = readAll();
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }

    VirtualScheduler sched;
    SimulatedPorts ports;
};

// --- Timing on the line ---

struct SpeedCase {
    const char* name;
    int baudCode;
    int mode;
    LineSettings moduleLine;
    // Start bit, eight data bits, a parity bit if there is one, and the stop bits: 10 for 8N1, 12
    // for 8O2.
    int bitsPerByte;
};

class LineSpeed : public PortsTest, public ::testing::WithParamInterface<SpeedCase> {};

// Works out from the line settings when each reply byte is due and compares that with the first
// read that returned it.
TEST_P(LineSpeed, ReplyBytesBecomeReadableOneByOneAtLineSpeed) {
    const SpeedCase& c = GetParam();
    ModuleConfig cfg;
    cfg.line = c.moduleLine;
    cfg.turnaroundMs = 5;
    ModuleModel model(cfg);
    ports.attach(kPort, model);
    openAt(c.baudCode, c.mode);

    const Bytes request = Framed("01 03 00 06 00 01");
    ASSERT_EQ(write(request), 8);
    const double charMs = 1000.0 * c.bitsPerByte / c.moduleLine.baud;
    // The request's last byte, then 3.5 characters (at least 1.75 ms) end the frame.
    const double heardAt = std::ceil(8 * charMs + std::max(3.5 * charMs, 1.75));
    // At 9600 8N1 a character takes 1.042 ms: 8.33 + 3.65 = 11.98, rounded up to 12, so the reply
    // starts at 17. At 115200 the 1.75 ms minimum applies instead: 0.69 + 1.75 = 2.44, rounded up
    // to 3, and the reply starts at 8.
    const double replyStart = heardAt + 5;

    std::vector<std::uint64_t> arrivals;  // ms of the read that first returned each byte
    Bytes got;
    // The limit of 3000 ms only ends the loop when a reply fails to come; the size checks below
    // then report it.
    for (std::uint64_t t = 1; t < 3000 && got.size() < 7; ++t) {
        sched.advance(1);
        const Bytes b = readAll();
        // One read may return several bytes, at 115200 about eleven a millisecond, and these share
        // one arrival time.
        for (std::uint8_t x : b) {
            got.push_back(x);
            arrivals.push_back(sched.now());
        }
        if (sched.now() < heardAt) {
            EXPECT_TRUE(ports.delivered(kPort).empty()) << "heard too early at " << sched.now();
        }
    }
    ASSERT_EQ(ports.delivered(kPort).size(), 1u);
    EXPECT_EQ(HexText(got), HexText(Framed("01 03 02 00 01")));
    ASSERT_EQ(arrivals.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        // A byte is readable once its last bit is in: byte 0 at 9600 8N1 is due at 17 + 1.04 =
        // 18.04 ms and is first read at 19.
        const double due = replyStart + (i + 1) * charMs;
        // The small subtraction keeps a rounding error from pushing a due time that is a whole
        // millisecond to the next one. At 2400 8O2 a character takes exactly 5 ms, so every byte
        // falls on such a boundary.
        EXPECT_EQ(arrivals[i], static_cast<std::uint64_t>(std::ceil(due - 1e-9)))
            << "byte " << i << " due at " << due << " ms";
    }
}

// Code, mode, module line and bits in a row must describe the same settings, or the module hears
// nothing. Only the last row is fast enough for the 1.75 ms minimum to replace 3.5 characters.
const SpeedCase kSpeeds[] = {
    {"b9600_8N1", 12, BIT_8 | P_NONE | STOP_1, {9600, ModuleParity::None, 1}, 10},
    {"b9600_8E1", 12, BIT_8 | P_EVEN | STOP_1, {9600, ModuleParity::Even, 1}, 11},
    {"b1200_8N2", 7, BIT_8 | P_NONE | STOP_2, {1200, ModuleParity::None, 2}, 11},
    {"b2400_8O2", 9, BIT_8 | P_ODD | STOP_2, {2400, ModuleParity::Odd, 2}, 12},
    {"b115200_8N1", 16, BIT_8 | P_NONE | STOP_1, {115200, ModuleParity::None, 1}, 10},
};

INSTANTIATE_TEST_SUITE_P(Table, LineSpeed, ::testing::ValuesIn(kSpeeds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortsTest, WritesCloserThanThreeAndAHalfCharactersJoinIntoOneFrame) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    const Bytes a = Framed("01 03 00 01 00 01");
    write(a);
    sched.advance(9);  // a is on the line until 8.33 ms; the next starts 0.7 ms after it
    write(a);
    const Bytes got = readFor(200);
    // Two requests of eight bytes were heard as a single frame of 16.
    ASSERT_EQ(ports.delivered(kPort).size(), 1u);
    EXPECT_EQ(ports.delivered(kPort)[0].size(), 16u);
    EXPECT_TRUE(got.empty()) << "a joined frame fails its CRC: " << HexText(got);
    // written() keeps one entry for each write call, while delivered() keeps one for each frame
    // that a module heard.
    EXPECT_EQ(ports.written(kPort).size(), 2u);
}

TEST_F(PortsTest, WritesApartByMoreThanTheFrameGapAreTwoRequests) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    const Bytes a = Framed("01 03 00 01 00 01");
    write(a);
    sched.advance(12);  // 8.33 ms + 3.65 ms of silence
    // The first request is heard at 11.98 ms, just before this write begins, so the silence was
    // long enough. The first answer starts at 17 ms, while this request is still on the line until
    // 20.3 ms; both answers are expected intact all the same.
    write(a);
    const Bytes got = readFor(200);
    EXPECT_EQ(ports.delivered(kPort).size(), 2u);
    EXPECT_EQ(HexText(got),
              HexText(Framed("01 03 02 00 01")) + " " + HexText(Framed("01 03 02 00 01")));
}

TEST_F(PortsTest, BackToBackWritesQueueOnTheTransmitter) {
    ModuleConfig cfg;
    cfg.line.baud = 1200;
    ModuleModel model(cfg);
    ports.attach(kPort, model);
    openAt(7, BIT_8);  // 1200 baud: 8.33 ms a character
    write(Framed("01 03 00 01 00 01"));
    write(Framed("01 03 00 01 00 01"));
    // Both leave one after the other without a gap: one 16-byte frame ends at 133.3 ms.
    sched.advance(162);
    // 3.5 characters of 8.33 ms are 29.2 ms; 133.3 + 29.2 = 162.5, so nothing is heard at 162 ms
    // and the frame is there at 163.
    EXPECT_TRUE(ports.delivered(kPort).empty());
    sched.advance(1);
    ASSERT_EQ(ports.delivered(kPort).size(), 1u);
    EXPECT_EQ(ports.delivered(kPort)[0].size(), 16u);
}

// --- Line settings must agree ---

struct MismatchCase {
    const char* name;
    int baudCode;
    int mode;
};

class Mismatch : public PortsTest, public ::testing::WithParamInterface<MismatchCase> {};

// A request at the wrong settings must not even be recorded as heard, which is more than the
// module staying silent.
TEST_P(Mismatch, ModuleHearsNothingAndAnswersAgainAtTheRightSettings) {
    ModuleModel model;  // 9600 8N1
    ports.attach(kPort, model);
    openAt(GetParam().baudCode, GetParam().mode);
    write(Framed("01 03 00 01 00 01"));
    EXPECT_TRUE(readFor(300).empty());
    EXPECT_TRUE(ports.delivered(kPort).empty());

    // Changed on the open port: the new settings hold for the next write without closing and
    // opening.
    ASSERT_EQ(ports.sio_ioctl(kPort, 12, BIT_8), SIO_OK);
    write(Framed("01 03 00 01 00 01"));
    EXPECT_EQ(HexText(readFor(300)), HexText(Framed("01 03 02 00 01")));
}

// Each row changes one thing against 9600 8N1. BIT_8 alone means no parity and one stop bit; the
// mode 2 in the last row differs from it only in the data bits.
const MismatchCase kMismatches[] = {
    {"baud_19200", 13, BIT_8},
    {"baud_4800", 10, BIT_8},
    {"even_parity", 12, BIT_8 | P_EVEN},
    {"mark_parity", 12, BIT_8 | P_MRK},
    {"two_stop_bits", 12, BIT_8 | STOP_2},
    {"seven_data_bits", 12, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, Mismatch, ::testing::ValuesIn(kMismatches),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What a port at other settings makes of the module's bytes ---

// The module's first auto-sent frame (the five registers, 15 bytes at 9600 8N1: 15.6 ms on the
// line) as a port at these settings receives it: the bytes and the millisecond each was read.
struct Received {
    // Both vectors have the same length: at[i] is the time of the read that returned bytes[i].
    Bytes bytes;
    std::vector<std::uint64_t> at;
};
// Builds its own scheduler, ports and module, so every call starts at time 0 and two results can
// be compared directly. fault switches the line fault on before the frame goes out.
Received FirstAutoSentAt(int baudCode, int mode, bool fault = false) {
    VirtualScheduler sched;
    SimulatedPorts ports(sched);
    ModuleConfig cfg;
    cfg.autoSend = true;
    cfg.intervalS = 1;
    cfg.protocol = 1;
    ModuleModel model(cfg);
    ports.attach(kPort, model);
    ports.sio_open(kPort);
    ports.sio_ioctl(kPort, baudCode, mode);
    ports.setLineFault(kPort, fault);
    Received r;
    // The module sends every second; stopping at 1500 ms takes in the first frame and ends before
    // the second.
    for (int ms = 0; ms < 1500; ++ms) {
        sched.advance(1);
        char buf[256];
        const int n = ports.sio_read(kPort, buf, sizeof buf);
        for (int i = 0; i < n; ++i) {
            r.bytes.push_back(static_cast<std::uint8_t>(buf[i]));
            r.at.push_back(sched.now());
        }
    }
    return r;
}

struct GarbleCase {
    const char* name;
    int baudCode;
    int mode;
    bool fault;
    std::size_t count;  // 15 bytes of 10 bits at 9600 over the port's character time, rounded
};

class Garbling : public ::testing::TestWithParam<GarbleCase> {};

TEST_P(Garbling, TheFrameArrivesGarbledOverItsOwnTimeAndAlwaysAlike) {
    const GarbleCase c = GetParam();
    // The reference: the same frame received at the module's own settings, which must be whole
    // before a garbled one is compared with it.
    const Received intact = FirstAutoSentAt(12, BIT_8);
    ASSERT_EQ(intact.bytes.size(), 15u);
    ASSERT_TRUE(CrcHolds(intact.bytes));
    const Received got = FirstAutoSentAt(c.baudCode, c.mode, c.fault);
    EXPECT_EQ(got.bytes.size(), c.count);
    EXPECT_NE(got.bytes, intact.bytes);
    // Over the stretch the frame takes: from its first character's start to its last's end.
    ASSERT_FALSE(got.at.empty());
    // A faster port finishes its first character before the module has finished its own, so the
    // first byte may be read one millisecond earlier.
    EXPECT_GE(got.at.front(), intact.at.front() - 1);
    EXPECT_LE(got.at.back(), intact.at.back());
    // A second run must give the same garbled bytes, so that tests built on them can be repeated.
    EXPECT_EQ(got.bytes, FirstAutoSentAt(c.baudCode, c.mode, c.fault).bytes);
}

// The frame is 150 bits, 15.6 ms. At 4800 a character takes 2.08 ms, giving 7.5, rounded to 8;
// with even parity 150 / 11 gives 14, and with seven data bits 150 / 9 gives 17. The 115200 row
// does not follow the division, which would give 180: it expects 60, four for each byte sent.
const GarbleCase kGarbles[] = {
    {"faster_19200", 13, BIT_8, false, 30},
    {"slower_4800", 10, BIT_8, false, 8},
    {"slower_1200", 7, BIT_8, false, 2},
    {"much_faster_115200", 16, BIT_8, false, 60},
    {"even_parity", 12, BIT_8 | P_EVEN, false, 14},
    {"two_stop_bits", 12, BIT_8 | STOP_2, false, 14},
    {"seven_data_bits", 12, 2, false, 17},
    {"line_fault", 12, BIT_8, true, 15},
};

INSTANTIATE_TEST_SUITE_P(Table, Garbling, ::testing::ValuesIn(kGarbles),
                         [](const auto& info) { return std::string(info.param.name); });

// A module slow to answer, the port closed before its answer goes out and opened again: the
// answer arrives intact at the module's settings and garbled at others; a port opened again
// only once the answer is over gets nothing of it.
struct ReopenCase {
    const char* name;
    int baudCode;
    std::uint64_t closedMs;  // how long the port stays closed
    bool intact;
    std::size_t count;
};

class ReopenedBeforeTheAnswer : public PortsTest,
                                public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenedBeforeTheAnswer, GetsWhatTheLineCarriesAtItsNewSettings) {
    const ReopenCase c = GetParam();
    ModuleConfig cfg;
    cfg.turnaroundMs = 250;
    ModuleModel model(cfg);
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    write(Framed("01 03 00 01 00 01"));
    sched.advance(100);  // heard at 12 ms, the answer goes out at 262 ms
    // The module has already heard the request, so closing the port does not call off its answer;
    // the line still carries it at 262 ms.
    ASSERT_EQ(ports.sio_close(kPort), SIO_OK);
    sched.advance(c.closedMs);
    openAt(c.baudCode, BIT_8);
    const Bytes got = readFor(300);
    EXPECT_EQ(got.size(), c.count);
    if (c.intact)
        EXPECT_EQ(HexText(got), HexText(Framed("01 03 02 00 01")));
    else
        EXPECT_NE(got, Framed("01 03 02 00 01"));
    // Whether bytes were read, garbled or missed, none may remain under way afterwards.
    EXPECT_EQ(ports.bytesInFlight(kPort), 0u);
}

// Seven bytes at 9600 last 7.3 ms, which is 14 characters at 19200 and 1.75, rounded to 2, at
// 2400. The last row opens the port at 300 ms, after the answer has ended at about 269.
INSTANTIATE_TEST_SUITE_P(Table, ReopenedBeforeTheAnswer,
                         ::testing::Values(ReopenCase{"same_rate", 12, 0, true, 7},
                                           ReopenCase{"at_19200", 13, 0, false, 14},
                                           ReopenCase{"at_2400", 9, 0, false, 2},
                                           ReopenCase{"after_the_answer", 12, 200, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortsTest, SettingsChangedInTheMiddleOfAnAnswerGarbleItsRest) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    write(Framed("01 03 00 01 00 01"));
    // The answer's 7 bytes go out from 17 ms, one every 1.04 ms: two are in by 20 ms.
    sched.advance(20);
    ASSERT_EQ(ports.sio_ioctl(kPort, 13, BIT_8), SIO_OK);
    // The arguments may be evaluated in either order with the same result: if readFor goes first
    // it also collects the bytes already waiting, and readAll then returns nothing.
    const Bytes got = Concat(readAll(), readFor(50));
    const Bytes intact = Framed("01 03 02 00 01");
    // Two bytes came in at 9600; the other five, received at twice the rate, become ten.
    ASSERT_EQ(got.size(), 2u + 10u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 2), Bytes(intact.begin(), intact.begin() + 2));
    EXPECT_NE(Bytes(got.begin() + 2, got.end()), Bytes(intact.begin() + 2, intact.end()));
}

TEST_F(PortsTest, LineFaultGarblesBothWays) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    ports.setLineFault(kPort, true);
    write(Framed("01 03 00 01 00 01"));
    // No answer comes because the request is spoiled on its way to the module. The line_fault row
    // of the garbling table covers the other direction.
    EXPECT_TRUE(readFor(300).empty());
    ports.setLineFault(kPort, false);
    write(Framed("01 03 00 01 00 01"));
    EXPECT_EQ(readFor(300).size(), 7u);
}

// Follows the change step by step: the stored rate has no effect on its own echo or on the
// restart's echo, a request at 9600 then goes unheard, and one at 19200 is answered.
TEST_F(PortsTest, RestartEchoArrivesAtOldSettingsThenOnlyTheNewOnesWork) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    write(Framed("01 06 00 03 00 06"));  // 19200 from the next restart
    EXPECT_EQ(readFor(100).size(), 8u);
    const Bytes restart = Framed("01 06 00 25 A5 5A");
    write(restart);
    EXPECT_EQ(HexText(readFor(100)), HexText(restart));
    write(Framed("01 03 00 01 00 01"));
    EXPECT_TRUE(readFor(100).empty());
    ASSERT_EQ(ports.sio_ioctl(kPort, 13, BIT_8), SIO_OK);
    write(Framed("01 03 00 01 00 01"));
    EXPECT_EQ(readFor(100).size(), 7u);
}

// --- Presence, unplugging, bookkeeping ---

TEST_F(PortsTest, AbsentBusyAndForbiddenPortsDoNotOpen) {
    ports.addPort(1);
    // Setting a state also makes the port known: ports 2 and 4 were not added, yet they are
    // refused for being busy or forbidden. Port 3, never mentioned, is reported as absent.
    ports.setState(2, SimulatedPorts::State::Busy);
    ports.setState(4, SimulatedPorts::State::NoAccess);
    EXPECT_EQ(ports.sio_open(1), SIO_OK);
    EXPECT_EQ(ports.sio_open(1), SIO_OPENFAIL) << "already open";
    EXPECT_EQ(ports.sio_open(2), SIO_OPENFAIL);
    EXPECT_FALSE(ports.sio_lastError(2).isEmpty());
    EXPECT_EQ(ports.sio_open(3), SIO_BADPORT);
    EXPECT_EQ(ports.sio_open(4), SIO_ACCESS);
    // 0 and 101 lie just outside the port numbers 1 to 100 and get the same code as an absent
    // port.
    EXPECT_EQ(ports.sio_open(0), SIO_BADPORT);
    EXPECT_EQ(ports.sio_open(101), SIO_BADPORT);
    EXPECT_EQ(ports.sio_devicePath(1), "/dev/ttySIM1");
    EXPECT_TRUE(ports.sio_devicePath(3).isEmpty());
    char b[4];
    EXPECT_LT(ports.sio_read(3, b, 4), 0);
    EXPECT_LT(ports.sio_getbaud(2), 0);
}

TEST_F(PortsTest, CommListFindsExactlyThePresentPorts) {
    ports.addPort(2);
    ports.addPort(7, "/dev/pts/9");
    ports.setState(5, SimulatedPorts::State::Busy);
    VirtualClock clock(sched);
    cComm comm(ports, clock);
    std::vector<std::int32_t> list;
    // The busy port 5 is left out of both the count and the list.
    ASSERT_EQ(comm.GetComPortList(list), 2);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 7);
    // Listing must leave the ports closed, or opening one afterwards would fail as already open.
    EXPECT_FALSE(ports.isOpen(2));
    EXPECT_EQ(ports.sio_devicePath(7), "/dev/pts/9");
}

TEST_F(PortsTest, UnpluggedPortIsLostOnceThenAbsentUntilPluggedBack) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    write(Framed("01 03 00 01 00 01"));
    // The reply has begun at 17 ms, so some of its bytes are waiting and others under way when the
    // plug is pulled.
    sched.advance(20);
    ports.unplug(kPort);
    char b[16];
    // The loss is reported once, by the first call that meets it, and that call also closes the
    // port. From then on the port counts as absent.
    EXPECT_EQ(ports.sio_read(kPort, b, 16), SIO_PORTLOST);
    EXPECT_FALSE(ports.isOpen(kPort));
    EXPECT_EQ(ports.sio_read(kPort, b, 16), SIO_BADPORT);
    EXPECT_EQ(ports.sio_open(kPort), SIO_BADPORT);
    // Plugging in does not open the port again, but the attached module is still on it and answers
    // once the port is opened.
    ports.plugIn(kPort);
    openAt(12, BIT_8);
    EXPECT_TRUE(readFor(50).empty()) << "nothing from before the loss";
    write(Framed("01 03 00 01 00 01"));
    EXPECT_EQ(readFor(50).size(), 7u);
}

TEST_F(PortsTest, WriteOnALostPortReportsTheLoss) {
    ports.addPort(kPort);
    openAt(12, BIT_8);
    ports.unplug(kPort);
    // A write meets the loss just as a read does: same code, and the port is closed by it.
    EXPECT_EQ(write(Hex("01")), SIO_PORTLOST);
    EXPECT_FALSE(ports.isOpen(kPort));
}

TEST_F(PortsTest, ClosingDropsWhatWasNotRead) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    write(Framed("01 03 00 01 00 01"));
    sched.advance(21);  // part of the reply has arrived, the rest is on the way
    // By 21 ms three of the seven bytes are in, the third at 20.1 ms, and the fourth is due at
    // 21.2. Both groups must be non-empty, or the test would not cover read buffer and line alike.
    EXPECT_GT(ports.bytesArrived(kPort), 0u);
    EXPECT_GT(ports.bytesInFlight(kPort), 0u);
    // Closing drops the rest of a reply that is already going out. An answer that has not yet
    // begun still comes, as ReopenedBeforeTheAnswer shows.
    ASSERT_EQ(ports.sio_close(kPort), SIO_OK);
    openAt(12, BIT_8);
    EXPECT_TRUE(readFor(100).empty());
}

TEST_F(PortsTest, RecordsWritesTimeoutsAndLineCalls) {
    ports.addPort(kPort);
    openAt(5, BIT_8 | P_ODD | STOP_2);
    EXPECT_EQ(ports.sio_getbaud(kPort), 300);
    // Codes outside the table of rates are refused and leave the line as it was: the last check
    // still finds 300 baud, odd parity and two stop bits.
    EXPECT_EQ(ports.sio_ioctl(kPort, 20, BIT_8), SIO_BADPARM);
    EXPECT_EQ(ports.sio_ioctl(kPort, -1, BIT_8), SIO_BADPARM);
    EXPECT_EQ(ports.sio_flowctrl(kPort, 3), SIO_OK);
    EXPECT_EQ(ports.sio_DTR(kPort, 1), SIO_OK);
    EXPECT_EQ(ports.sio_RTS(kPort, 0), SIO_OK);
    EXPECT_EQ(ports.flowControl(kPort), 3);
    EXPECT_EQ(ports.dtr(kPort), 1);
    EXPECT_EQ(ports.rts(kPort), 0);
    EXPECT_EQ(ports.sio_SetWriteTimeouts(kPort, 1707), SIO_OK);
    EXPECT_EQ(ports.sio_SetWriteTimeouts(kPort, 100), SIO_OK);
    unsigned long t = 0;
    EXPECT_EQ(ports.sio_GetWriteTimeouts(kPort, &t), SIO_OK);
    EXPECT_EQ(t, 100u);
    // The getter returns the latest value only; the history keeps both, in the order they were
    // set.
    EXPECT_EQ(ports.writeTimeoutHistory(kPort), (std::vector<unsigned long>{1707, 100}));
    write(Hex("01 02"));
    write(Hex("03"));
    ASSERT_EQ(ports.written(kPort).size(), 2u);
    EXPECT_EQ(HexText(ports.written(kPort)[1]), "03");
    const auto line = ports.portLine(kPort);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, (LineSettings{300, ModuleParity::Odd, 2}));
}

TEST_F(PortsTest, NoiseArrivesAtTheLineSpeedOfThePort) {
    ports.addPort(kPort);
    openAt(7, BIT_8);  // 1200 baud: 8.33 ms a byte
    // The noise needs no module and starts 10 ms from now, so its bytes end at 18.3, 26.7 and 35
    // ms.
    ports.injectNoise(kPort, Hex("11 22 33"), 10);
    sched.advance(18);
    EXPECT_TRUE(readAll().empty());
    sched.advance(1);  // 10 + 8.33
    EXPECT_EQ(HexText(readAll()), "11");
    sched.advance(16);  // 35 ms: 10 + 25 is the third
    EXPECT_EQ(HexText(readAll()), "22 33");
}

TEST_F(PortsTest, AutoSentFramesArriveAtTheirInterval) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    write(Framed("01 06 00 0F 00 02"));
    write(Framed("01 06 00 0E 00 01"));
    // Back to back they join into one frame: the module ignores it. Send them apart.
    sched.advance(50);
    readAll();
    write(Framed("01 06 00 0F 00 02"));
    sched.advance(50);
    write(Framed("01 06 00 0E 00 01"));
    sched.advance(50);
    // Two echoes of eight bytes. The pair that was joined has produced none, and the read above
    // took away anything it might have left.
    EXPECT_EQ(readAll().size(), 16u);
    // The switch went on when its write was heard, at 100 + 12 ms.
    const std::uint64_t on = 112;
    // The clock stands at 150 ms, so this moves it to 2112, one interval of 2 s after the switch.
    // The frame only starts then, and no byte of it is complete yet.
    sched.advance(on + 2000 - sched.now());
    EXPECT_TRUE(readAll().empty());
    sched.advance(8);  // 7 bytes at 1.04 ms
    EXPECT_EQ(readAll().size(), 7u);
    sched.advance(2000);
    EXPECT_EQ(readAll().size(), 7u);
}

TEST_F(PortsTest, PowerCycleThroughThePortAppliesStoredSettings) {
    ModuleModel model;
    ports.attach(kPort, model);
    openAt(12, BIT_8);
    // Stores even parity; the power cycle at 50 ms brings it into force and is recorded as the new
    // power-on time.
    write(Framed("01 06 00 09 00 02"));
    sched.advance(50);
    ports.powerCycle(kPort);
    EXPECT_EQ(model.Line().parity, ModuleParity::Even);
    EXPECT_EQ(model.PowerOnAt(), 50u);
}

// Ports and models refer to each other, so each has to detach when it is destroyed, whichever goes
// first.
TEST(SimulatedPortsLifetime, EitherTheModelOrThePortsMayGoFirst) {
    VirtualScheduler sched;
    {
        SimulatedPorts ports(sched);
        {
            ModuleConfig c;
            c.autoSend = true;
            c.intervalS = 1;
            ModuleModel model(c);
            ports.attach(kPort, model);
        }
        // The auto-send wake-up went with the model; the port stays, without a module.
        sched.advance(3000);
        // The 3000 ms above pass the time at which the model would have sent, so a wake-up left
        // behind would have run into a destroyed object.
        ASSERT_EQ(ports.sio_open(kPort), SIO_OK);
        const Bytes r = Framed("01 03 00 01 00 01");
        ports.sio_write(kPort, reinterpret_cast<const char*>(r.data()), 8);
        sched.advance(100);
        EXPECT_TRUE(ports.delivered(kPort).empty());
    }
    ModuleModel model;
    {
        SimulatedPorts ports(sched);
        ports.attach(kPort, model);
    }
    // Writes that move the auto-send schedule call no listener of the ports that are gone.
    EXPECT_EQ(model.WriteRegister(reg::kInterval, 2, sched.now()), 0);
    EXPECT_EQ(model.WriteRegister(reg::kAutoSend, 1, sched.now()), 0);
    // kNever stands for no sending planned; with the switch on a time is set, even without ports
    // to act on it.
    EXPECT_NE(model.NextAutoSendAt(), ModuleModel::kNever);
}

TEST_F(PortsTest, AttachingAModelAgainMovesIt) {
    ModuleModel model;
    ports.attach(1, model);
    // A model sits on one port at a time: the second attach takes it off port 1, which stays
    // present and can be opened but has nobody listening.
    ports.attach(kPort, model);
    ASSERT_EQ(ports.sio_open(1), SIO_OK);
    const Bytes r = Framed("01 03 00 01 00 01");
    ports.sio_write(1, reinterpret_cast<const char*>(r.data()), 8);
    openAt(12, BIT_8);
    write(r);
    sched.advance(100);
    EXPECT_TRUE(ports.delivered(1).empty());
    EXPECT_EQ(ports.delivered(kPort).size(), 1u);
}

// --- The serial object on top ---

TEST_F(PortsTest, CommReceivesTheProbeAnswerAsOneBurst) {
    ModuleModel model;
    model.Faults().sensorError = true;
    ports.attach(kPort, model);
    VirtualClock clock(sched);
    VirtualTimer poll(sched);
    cComm comm(ports, clock);
    // The poll timer has to be handed over before the port is opened, as it is what makes the
    // object read.
    comm.InitObject(poll);
    int bursts = 0;
    std::uint64_t at = 0;
    // OnComm reports the end of a burst, not each read, so the counter shows whether the reply was
    // kept together.
    comm.OnComm.connect([&] {
        ++bursts;
        at = sched.now();
    });
    ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), cComm::Opened);
    comm.SendData(Hex("00 03 00 00 00 05 84 18"));
    sched.advance(400);
    EXPECT_EQ(bursts, 1);
    // Reply done by 12 + 5 + 15.6 ms, read by the poll at 50 ms; the first poll more than
    // 100 ms after that one is at 200 ms.
    EXPECT_EQ(at, 200u);
    EXPECT_EQ(HexText(comm.GetData()), HexText(Framed("01 03 0A F8 00 00 01 00 01 00 05 00 00")));
}

TEST_F(PortsTest, SplitReplyWithALongGapReachesCommAsTwoBursts) {
    ModuleModel model;
    // The reply is cut after three bytes, and the rest follows 250 ms later.
    model.Faults().splitAt = 3;
    model.Faults().splitGapMs = 250;
    ports.attach(kPort, model);
    VirtualClock clock(sched);
    VirtualTimer poll(sched);
    cComm comm(ports, clock);
    comm.InitObject(poll);
    std::vector<std::uint64_t> bursts;
    comm.OnComm.connect([&] { bursts.push_back(sched.now()); });
    ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), cComm::Opened);
    comm.SendData(Framed("01 03 00 01 00 01"));
    sched.advance(1000);
    ASSERT_EQ(bursts.size(), 2u);
    // The first piece is in by about 20 ms and read by the poll at 50. The rest arrives by about
    // 275 ms and is read at 300. Each burst ends at the first poll more than 100 ms after its
    // read: 200 and 450.
    EXPECT_EQ(bursts[0], 200u);
    EXPECT_EQ(bursts[1], 450u);
    // Nothing was taken between the two bursts, so GetData returns both pieces joined to the whole
    // reply.
    EXPECT_EQ(HexText(comm.GetData()), HexText(Framed("01 03 02 00 01")));
}

// --- Several modules on one line ---

namespace bus {

// The defaults make modules that differ only in address, or in nothing at all, which the collision
// tests need. A different seed tells two of them apart where that matters.
ModuleConfig At(std::uint8_t address, int baud = 9600, std::uint32_t turnaroundMs = 5,
                std::uint32_t seed = 1) {
    ModuleConfig c;
    c.address = address;
    c.line.baud = baud;
    c.turnaroundMs = turnaroundMs;
    c.seed = seed;
    return c;
}

}  // namespace bus

TEST_F(PortsTest, EachModuleOnALineAnswersItsOwnAddress) {
    ModuleModel a(bus::At(1)), b(bus::At(7)), c(bus::At(200));
    // attach puts the first module on the line; join adds to those already there.
    ports.attach(kPort, a);
    ports.join(kPort, b);
    ports.join(kPort, c);
    EXPECT_EQ(ports.modulesOn(kPort), 3u);
    openAt(12, BIT_8);
    for (const auto& [req, reply] : {std::pair{"07 03 00 01 00 01", "07 03 02 00 07"},
                                     std::pair{"C8 03 00 01 00 01", "C8 03 02 00 C8"},
                                     std::pair{"01 03 00 01 00 01", "01 03 02 00 01"}}) {
        write(Framed(req));
        EXPECT_EQ(HexText(readFor(100)), HexText(Framed(reply))) << req;
    }
    write(Framed("05 03 00 01 00 01"));
    EXPECT_TRUE(readFor(100).empty()) << "nobody is at 5";
}

struct CollisionCase {
    const char* name;
    const char* request;
    // Equal addresses answer the same request together; different ones do so only when station 0
    // is asked.
    std::uint8_t first, second;  // the two modules' addresses
    std::uint32_t secondTurnaroundMs;
};

class Collision : public PortsTest, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(Collision, TwoAnswersAtOnceArriveAsOneFrameThatFailsItsCrc) {
    const CollisionCase& k = GetParam();
    // Two modules alike in everything, so their answers are byte for byte the same: the
    // collision, not a difference in content, is what spoils them.
    ModuleModel a(bus::At(k.first)), b(bus::At(k.second, 9600, k.secondTurnaroundMs));
    ports.attach(kPort, a);
    ports.join(kPort, b);
    openAt(12, BIT_8);
    write(Framed(k.request));
    const Bytes got = readFor(200);
    // Seven bytes at 9600 take 7.3 ms; the second starts later, so the stretch is longer.
    const std::size_t reply = 7;
    EXPECT_GE(got.size(), reply) << HexText(got);
    // A loose upper limit. With turnarounds of 5 and 8 ms the second answer ends 3 ms after the
    // first, about ten characters in all, against a limit of 15.
    EXPECT_LE(got.size(), reply + k.secondTurnaroundMs) << HexText(got);
    EXPECT_FALSE(CrcHolds(got)) << HexText(got);
}

const CollisionCase kCollisions[] = {
    {"same_address_same_turnaround", "01 03 00 00 00 01", 1, 1, 5},
    {"same_address_later_turnaround", "01 03 00 00 00 01", 1, 1, 8},
    {"broadcast_to_two_addresses", "00 03 00 00 00 01", 1, 2, 5},
};

INSTANTIATE_TEST_SUITE_P(Table, Collision, ::testing::ValuesIn(kCollisions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortsTest, AnswersThatDoNotOverlapBothArriveIntact) {
    // The second one's turnaround is longer than the first answer takes on the line.
    ModuleModel a(bus::At(1)), b(bus::At(1, 9600, 20, 2));
    ports.attach(kPort, a);
    ports.join(kPort, b);
    openAt(12, BIT_8);
    write(Framed("01 03 00 01 00 01"));
    // The first answer is on the line from 17 to 24.3 ms and the second starts at 12 + 20 = 32, so
    // neither touches the other.
    EXPECT_EQ(HexText(readFor(200)),
              HexText(Framed("01 03 02 00 01")) + " " + HexText(Framed("01 03 02 00 01")));
}

TEST_F(PortsTest, AModuleAtOtherSettingsHearsNothingBesideOneThatAnswers) {
    // Both at address 1: only the one the port's settings reach answers, and cleanly.
    ModuleModel slow(bus::At(1, 4800)), fast(bus::At(1, 9600));
    ports.attach(kPort, slow);
    ports.join(kPort, fast);
    openAt(12, BIT_8);
    write(Framed("00 03 00 01 00 01"));
    // Both modules would send the same bytes, so it is the intact frame that shows only one of
    // them answered. Changing the port to 4800 swaps which one that is.
    EXPECT_EQ(HexText(readFor(200)), HexText(Framed("01 03 02 00 01")));
    ASSERT_EQ(ports.sio_ioctl(kPort, 10, BIT_8), SIO_OK);  // 4800
    write(Framed("00 03 00 01 00 01"));
    EXPECT_EQ(HexText(readFor(200)), HexText(Framed("01 03 02 00 01")));
    ASSERT_EQ(ports.sio_ioctl(kPort, 12, BIT_8 | P_EVEN), SIO_OK);
    write(Framed("00 03 00 01 00 01"));
    EXPECT_TRUE(readFor(200).empty()) << "nobody is at 9600 8E1";
}

TEST_F(PortsTest, AttachReplacesTheModulesOnALineAndAModuleGoneLeavesIt) {
    ModuleModel a(bus::At(1));
    auto b = std::make_unique<ModuleModel>(bus::At(2));
    ports.attach(kPort, a);
    ports.join(kPort, *b);
    // Destroying a joined module takes it off the line by itself; the other one stays.
    b.reset();
    EXPECT_EQ(ports.modulesOn(kPort), 1u);
    ModuleModel c(bus::At(3));
    ports.attach(kPort, c);
    EXPECT_EQ(ports.modulesOn(kPort), 1u);
    openAt(12, BIT_8);
    // Station 0 would draw an answer from each module present. A single clean reply from address 3
    // shows that the first module has gone.
    write(Framed("00 03 00 01 00 01"));
    EXPECT_EQ(HexText(readFor(200)), HexText(Framed("03 03 02 00 03")));
}

}  // namespace
}  // namespace tqm::testing
