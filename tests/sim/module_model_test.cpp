/*
 * Feeds request frames to the simulated module and checks its reply bytes, their timing and the
 * state left behind. Receive(frame, now) answers a request and Poll(now) hands out auto-sent
 * frames. Both return Transmissions, which carry a delay, the bytes, a gap between bytes and line
 * settings. The test passes in the time in milliseconds, so nothing waits. New line settings are
 * stored at the write and come into force at a restart or power cycle, and a communication reset
 * is accepted up to 2000 ms after the latest power-up or restart, so the order and times of the
 * calls matter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "sim/model/module_model.h"
#include "tests/sim/frame_text.h"

namespace tqm::testing {
namespace {

// Drops delays, gaps and line settings, so tests of those look at the Transmissions themselves.
// Silence gives an empty result.
Bytes Joined(const std::vector<Transmission>& txs) {
    Bytes all;
    for (const auto& t : txs)
        all.insert(all.end(), t.bytes.begin(), t.bytes.end());
    return all;
}

// Keeps the low byte alone, so a caller gets the two halves of a 16-bit value from v >> 8 and v:
// 0x0258 becomes "02" and "58".
std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// Register 0x0012 at station 1 gives 01 03 00 12 00 01 and the CRC, 8 bytes in all.
Bytes ReadRequest(unsigned addr, unsigned reg, unsigned count = 1) {
    return Framed(Hex2(addr) + " 03 " + Hex2(reg >> 8) + " " + Hex2(reg) + " " + Hex2(count >> 8) +
                  " " + Hex2(count));
}

Bytes WriteRequest(unsigned addr, unsigned reg, unsigned value) {
    return Framed(Hex2(addr) + " 06 " + Hex2(reg >> 8) + " " + Hex2(reg) + " " + Hex2(value >> 8) +
                  " " + Hex2(value));
}

// An exception sets the top bit of the function: 06 with code 3 at station 1 is 01 86 03 and the
// CRC, 5 bytes.
Bytes Exception(unsigned addr, unsigned fn, unsigned code) {
    return Framed(Hex2(addr) + " " + Hex2(fn | 0x80) + " " + Hex2(code));
}

// Reads one register over the line; nullopt when the reply is not a read reply.
std::optional<std::uint16_t> ReadOverLine(ModuleModel& m, unsigned addr, unsigned reg,
                                          std::uint64_t now) {
    const Bytes r = Joined(m.Receive(ReadRequest(addr, reg), now));
    // One register makes 7 bytes: address, function, byte count 2, two data bytes and two CRC
    // bytes. The size is tested first because silence leaves nothing to index, and a 5-byte
    // exception also ends here.
    if (r.size() != 7 || r[1] != 0x03 || r[2] != 2 || !CrcHolds(r))
        return std::nullopt;
    return static_cast<std::uint16_t>(r[3] << 8 | r[4]);
}

// --- Registers ---

TEST(ModuleModel, EveryRegisterReadsItsFactoryValue) {
    ModuleModel m;
    struct Row {
        std::uint16_t reg;
        std::uint16_t value;
    };
    const Row rows[] = {
        {reg::kAddress, 1},   {reg::kUpdateTime, 1}, {reg::kBaud, 5},     {reg::kOffset, 0},
        {reg::kLedSwitch, 1}, {reg::kFlashMode, 1},  {reg::kStopBits, 0}, {reg::kParity, 0},
        {reg::kAutoSend, 0},  {reg::kInterval, 0},   {reg::kProtocol, 0}, {reg::kSensorType, 0},
        {reg::kRestart, 0},   {reg::kCommReset, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reg);
        EXPECT_EQ(ReadOverLine(m, 1, r.reg, 10), r.value);
    }
    // The temperature is in tenths of a degree and starts near 25.0, so 245 to 255 is accepted in
    // place of one exact value.
    const auto t = ReadOverLine(m, 1, reg::kTemperature, 10);
    ASSERT_TRUE(t);
    EXPECT_GE(static_cast<std::int16_t>(*t), 245);
    EXPECT_LE(static_cast<std::int16_t>(*t), 255);
    // The random id depends on the seed, so it is enough that the register answers.
    EXPECT_TRUE(ReadOverLine(m, 1, reg::kRandomId, 10));
    EXPECT_EQ(m.Line(), LineSettings{});
}

struct WriteCase {
    const char* name;
    std::uint16_t reg;
    std::uint16_t value;
    std::uint8_t exception;  // 0: accepted and echoed
    std::uint16_t readBack;  // what a read gives afterwards
};

class ModuleWrite : public ::testing::TestWithParam<WriteCase> {};

// Runs one row of kWrites on a new module: write, compare the reply, then read the register back.
// An accepted write is echoed byte for byte, and a refused one must leave the old value.
TEST_P(ModuleWrite, EchoesOrRefusesAndReadsBack) {
    const WriteCase& c = GetParam();
    ModuleModel m;
    const Bytes request = WriteRequest(1, c.reg, c.value);
    const std::vector<Transmission> out = m.Receive(request, 100);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].delayMs, 5u);
    if (c.exception == 0) {
        EXPECT_EQ(HexText(out[0].bytes), HexText(request));
    } else {
        EXPECT_EQ(HexText(out[0].bytes), HexText(Exception(1, 0x06, c.exception)));
    }
    // An accepted address write applies at once, so the read has to go to the new station, such as
    // 247. After a refusal the module is still at 1.
    const unsigned addr = c.reg == reg::kAddress && c.exception == 0 ? c.value : 1;
    // These three have no value to compare: the temperature drifts, the id comes from the seed and
    // 0x0005 does not exist. The readBack of their rows is not used.
    if (c.reg != reg::kTemperature && c.reg != reg::kRandomId && c.reg != 0x0005) {
        EXPECT_EQ(ReadOverLine(m, addr, c.reg, 200), c.readBack);
    }
}

// In refused rows the last column is the factory value, such as 5 for the baud position. The
// offset is signed, in tenths: 127 and 0xFF80 (-128) are the outermost values taken, while 128 and
// 0xFF7F (-129) are refused. A baud write of 0x0107 is echoed whole but stored as its low byte, 7.
// Exception 2 stands for a register that is missing or cannot be written, 3 for a value out of
// range or a wrong code.
const WriteCase kWrites[] = {
    {"address_5", reg::kAddress, 5, 0, 5},
    {"address_247", reg::kAddress, 247, 0, 247},
    {"address_0", reg::kAddress, 0, 3, 1},
    {"address_248", reg::kAddress, 248, 3, 1},
    {"address_300", reg::kAddress, 300, 3, 1},
    {"update_300", reg::kUpdateTime, 300, 0, 300},
    {"update_0", reg::kUpdateTime, 0, 3, 1},
    {"baud_pos0", reg::kBaud, 0, 3, 5},
    {"baud_pos1", reg::kBaud, 1, 3, 5},
    {"baud_1200", reg::kBaud, 2, 0, 2},
    {"baud_2400", reg::kBaud, 3, 0, 3},
    {"baud_4800", reg::kBaud, 4, 0, 4},
    {"baud_9600", reg::kBaud, 5, 0, 5},
    {"baud_19200", reg::kBaud, 6, 0, 6},
    {"baud_38400", reg::kBaud, 7, 0, 7},
    {"baud_43000", reg::kBaud, 8, 3, 5},
    {"baud_56000", reg::kBaud, 9, 3, 5},
    {"baud_57600", reg::kBaud, 10, 0, 10},
    {"baud_115200", reg::kBaud, 11, 0, 11},
    {"baud_pos12", reg::kBaud, 12, 3, 5},
    {"baud_low_byte_only", reg::kBaud, 0x0107, 0, 7},
    {"offset_plus_12_7", reg::kOffset, 127, 0, 127},
    {"offset_minus_12_8", reg::kOffset, 0xFF80, 0, 0xFF80},
    {"offset_minus_1_5", reg::kOffset, 0xFFF1, 0, 0xFFF1},
    {"offset_12_8", reg::kOffset, 128, 3, 0},
    {"offset_minus_12_9", reg::kOffset, 0xFF7F, 3, 0},
    {"led_off", reg::kLedSwitch, 0, 0, 0},
    {"led_2", reg::kLedSwitch, 2, 3, 1},
    {"flash_0", reg::kFlashMode, 0, 0, 0},
    {"flash_2", reg::kFlashMode, 2, 0, 2},
    {"flash_3", reg::kFlashMode, 3, 3, 1},
    {"stop_2", reg::kStopBits, 1, 0, 1},
    {"stop_bad", reg::kStopBits, 2, 3, 0},
    {"parity_odd", reg::kParity, 1, 0, 1},
    {"parity_even", reg::kParity, 2, 0, 2},
    {"parity_mark", reg::kParity, 3, 3, 0},
    {"autosend_on", reg::kAutoSend, 1, 0, 1},
    {"autosend_2", reg::kAutoSend, 2, 3, 0},
    {"interval_600", reg::kInterval, 600, 0, 600},
    {"protocol_2", reg::kProtocol, 1, 0, 1},
    {"protocol_bad", reg::kProtocol, 2, 3, 0},
    {"sensor_sht40", reg::kSensorType, 3, 0, 3},
    {"sensor_bad", reg::kSensorType, 4, 3, 0},
    {"temperature_read_only", reg::kTemperature, 100, 2, 0},
    {"random_id_read_only", reg::kRandomId, 100, 2, 0},
    {"no_such_register", 0x0005, 1, 2, 0},
    {"restart_wrong_code", reg::kRestart, 0x1234, 3, 0},
    {"reset_wrong_code", reg::kCommReset, 0x1234, 3, 0},
};

// The row's name becomes part of the test name, so it must be unique and use letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, ModuleWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleModel, OffsetIsPartOfTheTemperatureAndSensorErrorIsMinus2048) {
    ModuleConfig c;
    // With 10 s between updates, the reads at 100 and 300 ms fall in one period. The drift stands
    // still and the difference is the offset alone.
    c.updateTimeS = 10;
    ModuleModel m(c);
    const auto before = static_cast<std::int16_t>(*ReadOverLine(m, 1, reg::kTemperature, 100));
    // 8 bytes is an echo, where an exception would have 5. 0xFFF1 is -15, which is -1.5 degrees.
    ASSERT_EQ(Joined(m.Receive(WriteRequest(1, reg::kOffset, 0xFFF1), 200)).size(), 8u);
    EXPECT_EQ(static_cast<std::int16_t>(*ReadOverLine(m, 1, reg::kTemperature, 300)), before - 15);
    m.Faults().sensorError = true;
    // The offset of -15 is still set but is not added to the error value: F8 00 is exactly -2048.
    const Bytes r = Joined(m.Receive(ReadRequest(1, reg::kTemperature), 400));
    EXPECT_EQ(HexText(r), HexText(Framed("01 03 02 F8 00")));
}

TEST(ModuleModel, TemperatureDriftsAtEachUpdateWithinOneAndAHalfDegrees) {
    ModuleConfig c;
    c.updateTimeS = 2;
    c.seed = 77;
    ModuleModel m(c);
    const int start = static_cast<std::int16_t>(*m.ReadRegister(reg::kTemperature, 0));
    std::set<int> seen;
    // 2,000,000 ms in steps of 500 give four reads in each 2 s period, over 1000 periods.
    for (std::uint64_t t = 0; t < 2000 * 1000; t += 500) {
        const int v = static_cast<std::int16_t>(*m.ReadRegister(reg::kTemperature, t));
        // In tenths: 15 for the drift and 10 more as leeway, because start may itself lie off the
        // middle value.
        EXPECT_LE(std::abs(v - start), 15 + 10) << t;
        seen.insert(v);
        // Within one update period the value holds still.
        if (t % 2000 != 0) {
            // Reads half a second back, for example 2000 after 2500. At multiples of 2000 the
            // earlier instant belongs to the previous period, so those are left out.
            EXPECT_EQ(v, static_cast<std::int16_t>(*m.ReadRegister(reg::kTemperature, t - 500)));
        }
    }
    // A temperature that never moved would pass the limits above, so several different values are
    // required.
    EXPECT_GT(seen.size(), 5u);
    for (int v : seen)
        EXPECT_NEAR(v, 250, 20);
}

TEST(ModuleModel, RandomIdIsFixedPerSeedAndDiffersBetweenSeeds) {
    // Two modules with one seed must agree, and a late read must give the same id. The set drops
    // duplicates, so a size of 20 means that no two seeds share an id.
    std::set<std::uint16_t> ids;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        ModuleConfig c;
        c.seed = seed;
        ModuleModel a(c);
        ModuleModel b(c);
        const auto id = *a.ReadRegister(reg::kRandomId, 0);
        EXPECT_EQ(id, *a.ReadRegister(reg::kRandomId, 99999));
        EXPECT_EQ(id, *b.ReadRegister(reg::kRandomId, 0));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 20u);
}

// --- Addressing, framing and exceptions ---

struct AddressCase {
    const char* name;
    Bytes request;
    bool answered;
};

class ModuleAddressing : public ::testing::TestWithParam<AddressCase> {};

// The module sits at station 7, so a fixed address 1 or an answer copied from the request would be
// noticed.
TEST_P(ModuleAddressing, AnswersOwnAndBroadcastOnly) {
    ModuleConfig c;
    c.address = 7;
    ModuleModel m(c);
    const Bytes r = Joined(m.Receive(GetParam().request, 50));
    if (!GetParam().answered) {
        EXPECT_TRUE(r.empty()) << HexText(r);
        return;
    }
    ASSERT_TRUE(CrcHolds(r));
    // For the broadcast row this means 7 in the reply, although the request went to 0.
    EXPECT_EQ(r[0], 7) << "reads and exceptions carry the module's own address";
}

// Framed gives the wrong-length rows a valid CRC, so the length is the one thing wrong with them:
// a request has 8 bytes, and these have 9 and 7. bad_crc uses Hex to put in its own CRC bytes. An
// unknown function counts as answered at station 7, because the reply is an exception, but a
// request for station 8 stays unanswered whatever its function.
const AddressCase kAddressing[] = {
    {"own", ReadRequest(7, reg::kAddress), true},
    {"broadcast", ReadRequest(0, reg::kAddress), true},
    {"other", ReadRequest(8, reg::kAddress), false},
    {"address_1_when_7", ReadRequest(1, reg::kAddress), false},
    {"bad_crc", Hex("07 03 00 01 00 01 00 00"), false},
    {"too_short", Hex("07 03"), false},
    {"three_bytes", Framed("07"), false},
    {"read_of_wrong_length", Framed("07 03 00 01 00 01 00"), false},
    {"write_of_wrong_length", Framed("07 06 00 01 00"), false},
    {"unknown_function_other_station", Framed("08 01 00 00 00 01"), false},
    {"unknown_function_answered", Framed("07 01 00 00 00 01"), true},
};

INSTANTIATE_TEST_SUITE_P(Table, ModuleAddressing, ::testing::ValuesIn(kAddressing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleModel, ExceptionReplies) {
    ModuleModel m;
    struct Row {
        Bytes request;
        Bytes reply;
    };
    // Code 1 is for a function the module lacks, 2 for a range that touches a missing register, 3
    // for a count of 0 or above 125. The count is judged first: 126 registers from 0 would also
    // cross the missing 0x0005, yet the code is 3. 0xFFFF with count 2 would run past the 16-bit
    // register numbers and must not wrap round to register 0. The exception to a broadcast carries
    // the module's own address, 1.
    const Row rows[] = {
        {Framed("01 01 00 00 00 01"), Exception(1, 0x01, 1)},
        {Framed("01 04 00 00 00 01"), Exception(1, 0x04, 1)},
        {Framed("01 10 00 01 00 01 02 00 05"), Exception(1, 0x10, 1)},
        {ReadRequest(1, 0x0005), Exception(1, 0x03, 2)},
        {ReadRequest(1, 0x0012), Exception(1, 0x03, 2)},
        {ReadRequest(1, 0x0000, 6), Exception(1, 0x03, 2)},  // 0x0005 is not there
        {ReadRequest(1, 0x0000, 0), Exception(1, 0x03, 3)},
        {ReadRequest(1, 0x0000, 126), Exception(1, 0x03, 3)},
        {ReadRequest(1, 0xFFFF, 2), Exception(1, 0x03, 2)},
        {ReadRequest(0, 0x0005), Exception(1, 0x03, 2)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(HexText(r.request));
        EXPECT_EQ(HexText(Joined(m.Receive(r.request, 10))), HexText(r.reply));
    }
}

TEST(ModuleModel, ProbeGetsTheFiveRegistersFromZeroIn15Bytes) {
    ModuleConfig c;
    c.address = 7;
    c.updateTimeS = 2;
    c.line.baud = 19200;
    c.offsetTenths = -15;
    ModuleModel m(c);
    m.Faults().sensorError = true;  // makes the temperature known: F8 00
    // The request goes to station 0, so the sender need not know the address, and the first reply
    // byte tells it. 0A is 10 data bytes: temperature, address 7, update time 2, baud position 6
    // (19200) and offset FF F1 (-15). With 3 bytes in front and 2 of CRC that makes 15.
    const Bytes r = Joined(m.Receive(Hex("00 03 00 00 00 05 84 18"), 10));
    EXPECT_EQ(HexText(r), HexText(Framed("07 03 0A F8 00 00 07 00 02 00 06 FF F1")));
    EXPECT_EQ(r.size(), 15u);
}

TEST(ModuleModel, ConsecutiveReadsAcrossExistingRegisters) {
    ModuleModel m;
    const Bytes r = Joined(m.Receive(ReadRequest(1, reg::kAutoSend, 4), 10));
    // Four registers are 8 data bytes, and these hold their factory zeros. No number in the run
    // may be missing, or the reply would be exception 2.
    EXPECT_EQ(HexText(r), HexText(Framed("01 03 08 00 00 00 00 00 00 00 00")));
}

// --- Station address, restart and reset ---

TEST(ModuleModel, NewStationAddressAppliesAtOnce) {
    ModuleModel m;
    const Bytes w = WriteRequest(1, reg::kAddress, 5);
    // The echo still carries the old address 1, since it repeats the request. From the next
    // request on, station 1 is silent and 5 answers.
    EXPECT_EQ(HexText(Joined(m.Receive(w, 10))), HexText(w));
    EXPECT_TRUE(m.Receive(ReadRequest(1, reg::kTemperature), 20).empty());
    EXPECT_EQ(ReadOverLine(m, 5, reg::kAddress, 30), 5);
    EXPECT_EQ(ReadOverLine(m, 0, reg::kAddress, 40), 5);
}

TEST(ModuleModel, LineSettingsWaitForTheRestartWhoseEchoLeavesAtTheOldOnes) {
    ModuleModel m;
    // The three writes have to arrive before the restart. Their echoes go out at the settings in
    // force, so a master can change them one by one without losing the line.
    for (const Bytes& w : {WriteRequest(1, reg::kBaud, 7), WriteRequest(1, reg::kParity, 2),
                           WriteRequest(1, reg::kStopBits, 1)}) {
        const auto out = m.Receive(w, 100);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(HexText(out[0].bytes), HexText(w));
        EXPECT_EQ(out[0].line, LineSettings{});
    }
    EXPECT_EQ(m.Line(), LineSettings{}) << "nothing changes before the restart";
    const LineSettings next{38400, ModuleParity::Even, 2};
    // StoredLine is what the next restart will use, Line what the module talks at now. Baud
    // position 7 is 38400.
    EXPECT_EQ(m.StoredLine(), next);
    // The register shows the stored position, 7, while the line still runs at the old rate.
    EXPECT_EQ(ReadOverLine(m, 1, reg::kBaud, 150), 7);

    // A wrong code changes nothing.
    EXPECT_EQ(HexText(Joined(m.Receive(WriteRequest(1, reg::kRestart, 0x0001), 200))),
              HexText(Exception(1, 0x06, 3)));
    EXPECT_EQ(m.Line(), LineSettings{});

    const Bytes restart = WriteRequest(1, reg::kRestart, kDefaultRestartCode);
    // The settings change inside this call. The reply must hold the old ones by value, or the
    // master would not be able to read the echo of its own request.
    const auto out = m.Receive(restart, 300);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(HexText(out[0].bytes), HexText(restart));
    EXPECT_EQ(out[0].line, LineSettings{}) << "the echo goes out at the old settings";
    EXPECT_EQ(m.Line(), next);
    // One start bit, 8 data bits, one parity bit and 2 stop bits.
    EXPECT_EQ(next.BitsPerByte(), 12);
}

TEST(ModuleModel, PowerCycleAlsoBringsStoredSettingsIntoForce) {
    ModuleModel m;
    m.Receive(WriteRequest(1, reg::kBaud, 2), 10);
    EXPECT_EQ(m.Line().baud, 9600);
    // No restart code is needed here: the stored position 2 (1200) comes into force with the
    // power-up, and its instant is remembered.
    m.PowerCycle(5000);
    EXPECT_EQ(m.Line().baud, 1200);
    EXPECT_EQ(m.PowerOnAt(), 5000u);
}

struct ResetCase {
    const char* name;
    std::uint64_t msAfterPowerOn;
    bool accepted;
};

class CommReset : public ::testing::TestWithParam<ResetCase> {};

// The module starts with an address and line settings unlike the factory ones, so a reset and a
// refusal leave visibly different states.
TEST_P(CommReset, OnlyWithinTwoSecondsOfPowerUp) {
    const ResetCase& c = GetParam();
    ModuleConfig cfg;
    cfg.address = 9;
    cfg.line = {19200, ModuleParity::Even, 2};
    ModuleModel m(cfg, 0);
    // Power up again later, so the window is measured from the latest power-up.
    m.PowerCycle(10000);
    const std::uint64_t t = 10000 + c.msAfterPowerOn;
    // Sent to station 0, so it works when the address is forgotten. Accepted, the echo repeats the
    // 0, while the refusal below carries the module's own 9.
    const Bytes w = WriteRequest(0, reg::kCommReset, kDefaultResetCode);
    const auto out = m.Receive(w, t);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].line, cfg.line) << "the reply leaves at the settings it was asked at";
    if (c.accepted) {
        EXPECT_EQ(HexText(out[0].bytes), HexText(w));
        // Unlike a baud write, the reset changes the line in force as well as the stored one, with
        // no restart in between.
        EXPECT_EQ(m.Line(), LineSettings{});
        EXPECT_EQ(m.StoredLine(), LineSettings{});
        EXPECT_EQ(m.Address(), 1);
        EXPECT_EQ(ReadOverLine(m, 1, reg::kBaud, t + 10), 5);
    } else {
        EXPECT_EQ(HexText(out[0].bytes), HexText(Exception(9, 0x06, 3)));
        EXPECT_EQ(m.Line(), cfg.line);
        EXPECT_EQ(m.Address(), 9);
        // Parity 2 is even, so the refused reset has left the stored settings alone too.
        EXPECT_EQ(ReadOverLine(m, 9, reg::kParity, t + 10), 2);
    }
}

// The limit itself is inside the window: 2000 ms is accepted and 2001 is not.
const ResetCase kResets[] = {
    {"at_power_up", 0, true},   {"after_1s", 1000, true},  {"at_2000ms", 2000, true},
    {"at_2001ms", 2001, false}, {"after_5s", 5000, false},
};

INSTANTIATE_TEST_SUITE_P(Table, CommReset, ::testing::ValuesIn(kResets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleModel, ResetAlsoCancelsSettingsWaitingForARestart) {
    ModuleModel m;
    // Leaves 1200 stored but not in force. The reset at 200 ms must clear it as well, or the power
    // cycle at 3000 would bring it up.
    m.Receive(WriteRequest(1, reg::kBaud, 2), 100);
    m.Receive(WriteRequest(1, reg::kCommReset, kDefaultResetCode), 200);
    m.PowerCycle(3000);
    EXPECT_EQ(m.Line().baud, 9600);
}

TEST(ModuleModel, RestartOpensTheResetWindowAgain) {
    ModuleModel m;
    const Bytes reset = WriteRequest(1, reg::kCommReset, kDefaultResetCode);
    // 6000 ms after power-up is too late. The restart at 7000 starts a new window, and 8500 is
    // 1500 ms into it.
    EXPECT_EQ(HexText(Joined(m.Receive(reset, 6000))), HexText(Exception(1, 0x06, 3)));
    m.Receive(WriteRequest(1, reg::kRestart, kDefaultRestartCode), 7000);
    EXPECT_EQ(HexText(Joined(m.Receive(reset, 8500))), HexText(reset));
}

TEST(ModuleModel, CodesComeFromTheConfiguration) {
    ModuleConfig c;
    // The reset code comes first and the restart code second, as the writes below show.
    c.codes = {0x1111, 0x2222};
    ModuleModel m(c);
    EXPECT_EQ(HexText(Joined(m.Receive(WriteRequest(1, reg::kCommReset, kDefaultResetCode), 10))),
              HexText(Exception(1, 0x06, 3)));
    const Bytes reset = WriteRequest(1, reg::kCommReset, 0x1111);
    EXPECT_EQ(HexText(Joined(m.Receive(reset, 20))), HexText(reset));
    // Baud position 6 is 19200. It comes into force only if the restart takes the configured code,
    // so the rate checked at the end proves the second code.
    m.Receive(WriteRequest(1, reg::kBaud, 6), 30);
    m.Receive(WriteRequest(1, reg::kRestart, 0x2222), 40);
    EXPECT_EQ(m.Line().baud, 19200);
}

// --- Auto-send ---

TEST(ModuleModel, AutoSendEveryIntervalFromTheWriteThatEnabledIt) {
    ModuleModel m;
    int notified = 0;
    m.SetScheduleListener([&] { ++notified; });
    m.Faults().sensorError = true;  // a known temperature: F8 00
    // Auto-send needs both the switch and an interval above 0. The interval is still 0 here, so no
    // frame is planned.
    m.Receive(WriteRequest(1, reg::kAutoSend, 1), 1000);
    EXPECT_EQ(m.NextAutoSendAt(), ModuleModel::kNever) << "interval 0 sends nothing";
    m.Receive(WriteRequest(1, reg::kInterval, 3), 1500);
    // The count starts at the write that completes the pair: 1500 + 3000 = 4500. The write at 1000
    // plays no part.
    EXPECT_EQ(m.NextAutoSendAt(), 4500u);
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(m.Poll(4499).empty());
    const auto out = m.Poll(4500);
    ASSERT_EQ(out.size(), 1u);
    // An auto-sent frame leaves at once, while a reply waits 5 ms. Its bytes are those of a read
    // reply for the temperature.
    EXPECT_EQ(out[0].delayMs, 0u);
    EXPECT_EQ(HexText(out[0].bytes), HexText(Framed("01 03 02 F8 00")));
    EXPECT_EQ(m.NextAutoSendAt(), 7500u);
    EXPECT_TRUE(m.Poll(7000).empty());
    EXPECT_EQ(Joined(m.Poll(7500)).size(), 7u);
    // Far behind: one frame, then the rhythm starts again from now.
    EXPECT_EQ(Joined(m.Poll(20000)).size(), 7u);
    // After 7500 the frames for 10500, 13500, 16500 and 19500 were missed. They are not made up
    // for, and the next is 20000 + 3000 = 23000, not 22500.
    EXPECT_EQ(m.NextAutoSendAt(), 23000u);

    // Protocol 1 changes the content and not the rhythm: the frame stays due at 23000. It now
    // carries the five registers from 0, the same ones a probe reads.
    m.Receive(WriteRequest(1, reg::kProtocol, 1), 21000);
    EXPECT_EQ(HexText(Joined(m.Poll(23000))),
              HexText(Framed("01 03 0A F8 00 00 01 00 01 00 05 00 00")));

    m.Receive(WriteRequest(1, reg::kAutoSend, 0), 24000);
    // The frame planned for 26000 is dropped, so even a poll at 30000 gives none.
    EXPECT_EQ(m.NextAutoSendAt(), ModuleModel::kNever);
    EXPECT_TRUE(m.Poll(30000).empty());
}

TEST(ModuleModel, AutoSendRestartsItsRhythmAtRestartAndPowerUp) {
    ModuleConfig c;
    c.autoSend = true;
    c.intervalS = 2;
    ModuleModel m(c, 100);
    // The interval runs from the power-up time handed to the constructor: 100 + 2000. Later it
    // runs from the power cycle at 1000 and from the restart at 2500, which each replace the frame
    // already planned.
    EXPECT_EQ(m.NextAutoSendAt(), 2100u);
    m.PowerCycle(1000);
    EXPECT_EQ(m.NextAutoSendAt(), 3000u);
    m.Receive(WriteRequest(1, reg::kRestart, kDefaultRestartCode), 2500);
    EXPECT_EQ(m.NextAutoSendAt(), 4500u);
}

// --- Faults ---

TEST(ModuleModel, SilentModuleNeitherAnswersNorActs) {
    ModuleConfig c;
    c.autoSend = true;
    c.intervalS = 1;
    ModuleModel m(c);
    m.Faults().silent = true;
    // The write must be ignored and not just left without an echo. The read at station 1 further
    // down would fail if the address had become 9.
    EXPECT_TRUE(m.Receive(WriteRequest(1, reg::kAddress, 9), 10).empty());
    // A frame is due at 1000, and the fault holds back auto-sent frames as well as replies.
    EXPECT_TRUE(m.Poll(1000).empty());
    m.Faults().silent = false;
    EXPECT_EQ(ReadOverLine(m, 1, reg::kAddress, 20), 1);
}

TEST(ModuleModel, FaultsShapeTheReply) {
    const Bytes good = Framed("01 03 02 00 01");  // the LED switch register
    struct Row {
        const char* name;
        std::function<void(ModuleFaults&)> set;
        std::vector<Transmission> expected;
    };
    const LineSettings l;
    Bytes badCrc = good;
    // Index 5 is the first CRC byte of the 7. Flipping its bits is certain to change it, and the
    // five bytes before it stay right.
    badCrc[5] ^= 0xFF;
    // The expected fields are delay, bytes, gap between bytes and line settings. The first piece
    // carries the usual 5 ms: noise in front takes that over, and the reply follows it with 0. A
    // split at 3 gives 3 and 4 bytes with 120 ms between them. Slow bytes stay one Transmission,
    // with the gap as a field of it.
    const Row rows[] = {
        {"none", [](ModuleFaults&) {}, {{5, good, 0, l}}},
        {"bad_crc", [](ModuleFaults& f) { f.badCrc = true; }, {{5, badCrc, 0, l}}},
        {"noise_before",
         [](ModuleFaults& f) { f.noiseBefore = Hex("FF 00"); },
         {{5, Hex("FF 00"), 0, l}, {0, good, 0, l}}},
        {"noise_after",
         [](ModuleFaults& f) {
             f.noiseAfter = Hex("AA");
             f.noiseAfterGapMs = 250;
         },
         {{5, good, 0, l}, {250, Hex("AA"), 0, l}}},
        {"split",
         [](ModuleFaults& f) {
             f.splitAt = 3;
             f.splitGapMs = 120;
         },
         {{5, Bytes(good.begin(), good.begin() + 3), 0, l},
          {120, Bytes(good.begin() + 3, good.end()), 0, l}}},
        {"slow_bytes", [](ModuleFaults& f) { f.slowByteGapMs = 30; }, {{5, good, 30, l}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new module for each row keeps one fault from adding to the next.
        ModuleModel m;
        r.set(m.Faults());
        const auto out = m.Receive(ReadRequest(1, reg::kLedSwitch), 10);
        // Asserted before the loop, because the loop uses the index in both lists.
        ASSERT_EQ(out.size(), r.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].delayMs, r.expected[i].delayMs);
            EXPECT_EQ(HexText(out[i].bytes), HexText(r.expected[i].bytes));
            EXPECT_EQ(out[i].byteGapMs, r.expected[i].byteGapMs);
        }
    }
}

TEST(ModuleModel, BadCrcFaultAlsoSpoilsAutoSentFrames) {
    ModuleConfig c;
    c.autoSend = true;
    c.intervalS = 1;
    ModuleModel m(c);
    m.Faults().badCrc = true;
    const Bytes f = Joined(m.Poll(1000));
    // The length must still be right, so that the failed check below comes from a wrong CRC and
    // not from a short frame.
    ASSERT_EQ(f.size(), 7u);
    EXPECT_FALSE(CrcHolds(f));
}

TEST(ModuleModel, BaudListPositions) {
    for (std::uint16_t pos = 0; pos < 14; ++pos) {
        const auto rate = ModuleBaudAt(pos);
        // Positions 2 to 7, 10 and 11 can be used. The loop runs to 13 to look past the end of the
        // list as well.
        const bool refused = pos < 2 || pos == 8 || pos == 9 || pos > 11;
        EXPECT_EQ(!rate, refused) << pos;
        if (rate) {
            // A usable rate must lead back to the position it came from, so the two lookups cannot
            // drift apart.
            EXPECT_EQ(ModuleBaudPositionOf(*rate), pos);
        }
    }
    // 43000 and 56000 belong to the refused positions 8 and 9, so the search by rate must not find
    // them either.
    EXPECT_FALSE(ModuleBaudPositionOf(56000));
    EXPECT_FALSE(ModuleBaudPositionOf(43000));
    EXPECT_FALSE(ModuleBaudPositionOf(300));
}

}  // namespace
}  // namespace tqm::testing
