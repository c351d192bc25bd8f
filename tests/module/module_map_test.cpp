// The module map: requests framed to bytes, replies parsed, values converted both ways.
#include <gtest/gtest.h>

#include "module/line_settings.h"
#include "module/register_map.h"
#include "module/registers.h"
#include "module/request.h"
#include "module/value_text.h"
#include "rtu/frame_helpers.h"

namespace tqm {
namespace {

// Checks request framing, reply parsing, the register table, value text and line settings by
// calling them directly, with no port or clock involved. Expected frames are compared as hex text,
// and replies are built from hex text with their CRC added, so a case spells out only the bytes it
// is about. The value tests look their registers up in the same table the map test pins down, so a
// wrong row there can fail several tests at once.
QString Hex(const Bytes& b) {
    return GetHEXString(b);
}

// Dereferences what MakeFrame returns without a check, so pass only text it can make a frame of.
// The CRC is appended: the five bytes "01 03 02 00 FA" become the seven that a one-register read
// expects.
Bytes FromHex(const char* text) {
    return *MakeFrame(QString::fromLatin1(text));
}

TEST(Request, FramesAsTheModuleExpectsThem) {
    // CRCs computed outside this code base (a bitwise CRC-16/MODBUS in Python).
    EXPECT_EQ(Hex(Frame(ReadRequest(1, reg::kTemperature))), "01 03 00 00 00 01 84 0A");
    EXPECT_EQ(Hex(Frame(ReadRequest(0, reg::kTemperature, 5))), "00 03 00 00 00 05 84 18");
    // 600 is 0x0258 and goes out high byte first as 02 58, while the CRC behind it goes low byte
    // first, as Modbus RTU has it.
    EXPECT_EQ(Hex(Frame(WriteRequest(1, reg::kInterval, 600))), "01 06 00 0F 02 58 B9 53");
    // CommandText gives the six bytes before the CRC; Frame is what adds the other two.
    EXPECT_EQ(CommandText(WriteRequest(7, reg::kCommReset, 0x5AA5)), "07 06 01 09 5A A5");
}

TEST(Request, ExpectedLengths) {
    // A read reply is address, function, byte count, two bytes per register and a two-byte CRC: 5
    // + 2 * 1 = 7 here, 5 + 2 * 5 = 15 for five registers. A write is echoed whole, hence 8
    // whatever its value.
    EXPECT_EQ(ExpectedReplyLength(ReadRequest(1, 0)), 7u);
    EXPECT_EQ(ExpectedReplyLength(ReadRequest(0, 0, 5)), 15u);
    EXPECT_EQ(ExpectedReplyLength(WriteRequest(1, 2, 3)), 8u);
    const Request q = ReadRequest(1, 0);
    EXPECT_FALSE(ReplyComplete(q, Bytes{0x01, 0x83}));
    // The high bit in 0x83 marks an exception, which is complete at five bytes: address, function,
    // code and CRC. The zero CRC does not matter here, since completeness goes by length and
    // ParseReply judges the CRC.
    EXPECT_TRUE(ReplyComplete(q, Bytes{0x01, 0x83, 0x02, 0, 0}));
    // Also five bytes, but with the plain function code 03 the reply has to reach seven.
    EXPECT_FALSE(ReplyComplete(q, Bytes{0x01, 0x03, 0x02, 0, 0}));
    EXPECT_TRUE(ReplyComplete(q, Bytes{0x01, 0x03, 0x02, 0, 0, 0, 0}));
}

TEST(Request, ParsesValuesEchoesAndExceptions) {
    const Request read = ReadRequest(1, reg::kTemperature);
    Reply r = ParseReply(read, FromHex("01 03 02 00 FA"));
    ASSERT_EQ(r.kind, Reply::Kind::Values);
    // 0x00FA is 250, the raw register value; turning it into 25 °C is left to the value text
    // functions.
    EXPECT_EQ(r.values, std::vector<std::uint16_t>{250});

    r = ParseReply(read, FromHex("01 83 02"));
    ASSERT_EQ(r.kind, Reply::Kind::Exception);
    EXPECT_EQ(r.exception, 2);

    // Another station, a bad CRC, a short frame, a wrong count: not an answer to this read.
    EXPECT_EQ(ParseReply(read, FromHex("02 03 02 00 FA")).kind, Reply::Kind::Invalid);
    Bytes bad = FromHex("01 03 02 00 FA");
    // Flips one bit of the last CRC byte and leaves the payload intact, so only the CRC check can
    // refuse this frame.
    bad.back() ^= 1;
    EXPECT_EQ(ParseReply(read, bad).kind, Reply::Kind::Invalid);
    EXPECT_EQ(ParseReply(read, Bytes{0x01, 0x03}).kind, Reply::Kind::Invalid);
    // The CRC is right and the byte count of 4 fits the data, but that is two registers where the
    // read asked for one.
    EXPECT_EQ(ParseReply(read, FromHex("01 03 04 00 FA 00 01")).kind, Reply::Kind::Invalid);

    // A broadcast is answered from the module's own address.
    r = ParseReply(ReadRequest(0, 0), FromHex("09 03 02 00 FA"));
    EXPECT_EQ(r.kind, Reply::Kind::Values);
    // The station comes from the reply's first byte, not from the request, which is how a
    // broadcast read learns the address of the module that answered.
    EXPECT_EQ(r.station, 9);

    const Request write = WriteRequest(1, reg::kOffset, 0xFFF1);
    // A write is confirmed by its own echo, so the request's frame serves as the reply. The next
    // case differs only in the last value byte, F2 for F1, and must not count as a confirmation.
    EXPECT_EQ(ParseReply(write, Frame(write)).kind, Reply::Kind::Values);
    EXPECT_EQ(ParseReply(write, FromHex("01 06 00 04 FF F2")).kind, Reply::Kind::Invalid);
}

TEST(Request, ExceptionNames) {
    EXPECT_EQ(ExceptionName(1), "illegal function");
    EXPECT_EQ(ExceptionName(2), "illegal data address");
    EXPECT_EQ(ExceptionName(3), "illegal data value");
    EXPECT_EQ(ExceptionName(0x0A), "gateway path unavailable");
    EXPECT_EQ(ExceptionName(0x0B), "gateway target device failed to respond");
    // Codes without a name fall back to two hex digits. 0x04 and 0x0C lie on either side of the
    // named ones, so a lookup that strays to a neighbouring name fails here.
    EXPECT_EQ(ExceptionName(0x04), "exception 0x04");
    EXPECT_EQ(ExceptionName(0x0C), "exception 0x0C");
}

TEST(RegisterMap, NamesAddressesAndEffects) {
    struct Row {
        const char* name;
        std::uint16_t address;
        bool readOnly;
        Effect effect;
    };
    const Row rows[] = {
        {"temperature", 0x0000, true, Effect::AtOnce},
        {"offset", 0x0004, false, Effect::AtOnce},
        {"update-time", 0x0002, false, Effect::AtOnce},
        {"interval", 0x000F, false, Effect::AtOnce},
        {"station-address", 0x0001, false, Effect::AtOnce},
        {"baud-rate", 0x0003, false, Effect::AtRestart},
        {"parity", 0x0009, false, Effect::AtRestart},
        {"stop-bits", 0x0008, false, Effect::AtRestart},
        {"led-mode", 0x0007, false, Effect::AtOnce},
        {"sensor-type", 0x0011, false, Effect::AtOnce},
        {"led-switch", 0x0006, false, Effect::AtOnce},
        {"auto-send", 0x000E, false, Effect::AtOnce},
        {"protocol", 0x0010, false, Effect::AtOnce},
        {"id", 0x0021, true, Effect::AtOnce},
    };
    std::size_t values = 0;
    for (const RegisterInfo& r : RegisterMap())
        values += r.IsValue() ? 1 : 0;
    // Ties the table to the rows above: a value register added to the map without a row here fails
    // the count. Entries whose IsValue() is false are not counted.
    EXPECT_EQ(values, std::size(rows));
    for (const Row& row : rows) {
        const RegisterInfo* r = FindRegister(QString::fromLatin1(row.name));
        ASSERT_NE(r, nullptr) << row.name;
        EXPECT_EQ(r->address, row.address) << row.name;
        EXPECT_EQ(r->readOnly, row.readOnly) << row.name;
        EXPECT_EQ(r->effect, row.effect) << row.name;
        // Compares pointers, so a lookup by address and one by name must reach the same table
        // entry, not two equal ones.
        EXPECT_EQ(FindRegister(row.address), r);
    }
    // Names are matched after trimming, without regard to case, and with a space or an underscore
    // standing for the hyphen. A shortened name such as "temp" is not accepted.
    EXPECT_EQ(FindRegister(QStringLiteral(" Update Time ")), FindRegister(reg::kUpdateTime));
    EXPECT_EQ(FindRegister(QStringLiteral("stop_bits")), FindRegister(reg::kStopBits));
    EXPECT_EQ(FindRegister(QStringLiteral("temp")), nullptr);
    EXPECT_EQ(FindRegister(std::uint16_t{0x0005}), nullptr);
}

TEST(ValueText, ParsesEveryWritableValueAsTheModuleTakesIt) {
    struct Row {
        const char* name;
        const char* text;
        // An int rather than a 16-bit value, so that -1 stays distinct from every raw register
        // value from 0 to 65535.
        int raw;  // -1: refused
    };
    // The offset is held in tenths as a signed number: "-1.5" is -15, stored as 0xFFF1. Its range
    // is -128 to 127 tenths, so "-12.8" passes and "12.8" does not. "1.25" is 12.5 tenths and
    // becomes 12. List values give their position counted from 0, so protocol "2" is 1, and a bare
    // position is no substitute for a name: auto-send refuses "1".
    const Row rows[] = {
        {"offset", "1.5", 15},
        {"offset", "-1.5", 0xFFF1},
        {"offset", "1.25", 12},
        {"offset", "12.7", 127},
        {"offset", "-12.8", 0xFF80},
        {"offset", "12.8", -1},
        {"offset", "abc", -1},
        {"offset", "", -1},
        {"offset", "nan", -1},
        {"update-time", "300", 300},
        {"update-time", "0", -1},
        {"update-time", "2.5", 2},
        {"update-time", "65536", -1},
        {"interval", "0", 0},
        {"interval", "65535", 65535},
        {"interval", "-1", -1},
        {"station-address", "247", 247},
        {"station-address", "248", -1},
        {"station-address", "0", -1},
        {"baud-rate", "9600", 5},
        {"baud-rate", "115200", 11},
        {"baud-rate", "43000", -1},
        {"baud-rate", "56000", -1},
        {"baud-rate", "300", -1},
        {"parity", "EVEN", 2},
        {"parity", "odd", 1},
        {"parity", "mark", -1},
        {"stop-bits", "2", 1},
        {"stop-bits", "1.5", -1},
        {"led-mode", "mode-2", 2},
        {"led-mode", "off", 0},
        {"sensor-type", "sht40", 3},
        {"sensor-type", "DS18B21", -1},
        {"led-switch", "on", 1},
        {"auto-send", "off", 0},
        {"auto-send", "1", -1},
        {"protocol", "2", 1},
        {"protocol", "3", -1},
        {"temperature", "20", -1},
        {"id", "1", -1},
    };
    for (const Row& row : rows) {
        const RegisterInfo* r = FindRegister(QString::fromLatin1(row.name));
        ASSERT_NE(r, nullptr);
        const ParsedValue v = ParseValue(*r, QString::fromUtf8(row.text));
        if (row.raw < 0) {
            EXPECT_FALSE(v.value) << row.name << "=" << row.text;
            // A refusal begins with the register's name, so the message still says which value was
            // wrong when several are given together.
            EXPECT_TRUE(v.refusal.startsWith(QLatin1String(row.name))) << v.refusal.toStdString();
        } else {
            ASSERT_TRUE(v.value) << row.name << "=" << row.text << ": " << v.refusal.toStdString();
            EXPECT_EQ(*v.value, row.raw) << row.name << "=" << row.text;
        }
    }
}

TEST(ValueText, FormatsWithUnitsListsAndTheSensorError) {
    const RegisterInfo& t = RegisterAt(reg::kTemperature);
    EXPECT_EQ(FormatValueWithUnit(t, 250), QStringLiteral("25 °C"));
    EXPECT_EQ(FormatValueWithUnit(t, 253), QStringLiteral("25.3 °C"));
    // 0xFF97 read as a signed 16-bit number is -105, shown as -10.5. A whole number of tenths
    // loses its decimal, which is why 250 reads "25".
    EXPECT_EQ(FormatValueWithUnit(t, 0xFF97), QStringLiteral("-10.5 °C"));
    EXPECT_EQ(FormatValueWithUnit(t, 0xFFFB), QStringLiteral("-0.5 °C"));
    EXPECT_EQ(FormatValueWithUnit(t, 0xF800), QStringLiteral("sensor error"));
    // The offset's -2048 is a value like any other, not the sensor's error.
    EXPECT_EQ(FormatValue(RegisterAt(reg::kOffset), 0xF800), QStringLiteral("-204.8"));
    EXPECT_EQ(FormatValueWithUnit(RegisterAt(reg::kBaud), 5), QStringLiteral("9600 baud"));
    // A raw value beyond the end of a list register's entries is shown with its number instead of
    // being used as an index.
    EXPECT_EQ(FormatValueWithUnit(RegisterAt(reg::kSensorType), 7), QStringLiteral("unknown (7)"));
    EXPECT_EQ(FormatValueWithUnit(RegisterAt(reg::kUpdateTime), 300), QStringLiteral("300 s"));
    // The id is unsigned, so 65535 must not come out as -1.
    EXPECT_EQ(FormatValue(RegisterAt(reg::kRandomId), 65535), QStringLiteral("65535"));
}

TEST(RegisterMap, WindowListsAndCommandLineEntriesHaveOnePositionEach) {
    for (const RegisterInfo& r : RegisterMap()) {
        if (r.conversion != Conversion::List)
            continue;
        // The raw value of a list register is an index into its entries, so max has to be the last
        // index: twelve entries need a max of 11. Adding an entry without raising max, or the
        // reverse, fails here.
        EXPECT_EQ(static_cast<std::int32_t>(r.entries.size()), r.max + 1) << r.name;
        if (!r.windowEntries.empty()) {
            // The window may have wording of its own, but the same raw value indexes both lists,
            // so they must be equally long. An empty list is allowed.
            EXPECT_EQ(r.windowEntries.size(), r.entries.size()) << r.name;
        }
    }
}

TEST(LineSettings, ParityByName) {
    const struct {
        const char* name;
        std::optional<ModuleParity> parity;
    } cases[] = {
        {"none", ModuleParity::None},
        {"odd", ModuleParity::Odd},
        {"even", ModuleParity::Even},
        {" Even ", ModuleParity::Even},
        {"NONE", ModuleParity::None},
        // The one-letter forms are not names: the command line refuses them.
        {"n", std::nullopt},
        {"o", std::nullopt},
        {"", std::nullopt},
        {"oddd", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParityFromName(QString::fromLatin1(c.name)), c.parity) << c.name;
}

// The line a module speaks after a write of its line registers: what the provision follows,
// the survey reads off a module's registers and the simulated module takes at its restart.
TEST(LineSettings, AfterAWriteOfTheLineRegisters) {
    using Reg = std::optional<std::uint16_t>;
    const LineSettings now{9600, ModuleParity::None, 1, 8};
    struct Case {
        // An unset register means that it was not written, and that part of the line stays as it
        // is in `now`.
        Reg baud, parity, stop;
        std::optional<LineSettings> after;
    };
    // {11, 2, 1} gives 115200 baud, even parity and two stop bits, since stop register 0 means one
    // stop bit and 1 means two. One value without a line is enough to leave no result at all, even
    // when the other registers are unset.
    const Case cases[] = {
        {{}, {}, {}, now},
        {6, {}, {}, LineSettings{19200, ModuleParity::None, 1, 8}},
        {11, 2, 1, LineSettings{115200, ModuleParity::Even, 2, 8}},
        {{}, 1, 0, LineSettings{9600, ModuleParity::Odd, 1, 8}},
        {2, 0, 0, LineSettings{1200, ModuleParity::None, 1, 8}},
        // Values the module holds no line for.
        {0, {}, {}, std::nullopt},
        {8, {}, {}, std::nullopt},
        {9, {}, {}, std::nullopt},
        {12, {}, {}, std::nullopt},
        {{}, 3, {}, std::nullopt},
        {{}, {}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<LineSettings> after = LineAfterWrite(now, c.baud, c.parity, c.stop);
        // Stops before an empty expectation is dereferenced below. In the message 99 stands for a
        // register not written; no case uses it as a value.
        ASSERT_EQ(after.has_value(), c.after.has_value())
            << c.baud.value_or(99) << "/" << c.parity.value_or(99) << "/" << c.stop.value_or(99);
        if (after) {
            // Comparing the texts covers rate, data bits, parity and stop bits together, and the
            // test below holds that text to its form.
            EXPECT_EQ(SettingsText(*after), SettingsText(*c.after));
        }
    }
}

TEST(LineSettings, TextNamesRateDataBitsParityAndStopBits) {
    const auto line = [](std::int32_t baud, ModuleParity parity, int stopBits, int dataBits) {
        LineSettings l;
        l.baud = baud;
        l.parity = parity;
        l.stopBits = stopBits;
        l.dataBits = dataBits;
        return l;
    };
    // A default LineSettings is 9600 8N1, the line the profile tests open their port with, so
    // changing the defaults reaches beyond this case.
    const struct {
        LineSettings line;
        const char* text;
    } cases[] = {
        {LineSettings{}, "9600 8N1"},
        {line(19200, ModuleParity::Even, 2, 8), "19200 8E2"},
        {line(115200, ModuleParity::Odd, 1, 8), "115200 8O1"},
        {line(1200, ModuleParity::None, 2, 8), "1200 8N2"},
        {line(4800, ModuleParity::Even, 1, 7), "4800 7E1"},
        {line(7200, ModuleParity::Odd, 2, 7), "7200 7O2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsText(c.line).toStdString(), c.text);
}

}  // namespace
}  // namespace tqm
