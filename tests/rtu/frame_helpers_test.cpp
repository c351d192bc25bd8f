/*
 * Pins down the helpers that compute and check a frame's CRC, turn bytes into hex text and back,
 * and read numbers from text. Most tests run a table of inputs against fixed results, with nullopt
 * standing for rejected input. Where one helper prepares the input of another, as GetCRC does for
 * CheckCRC, the two could agree on a wrong value, so the literal vectors are what ties them to the
 * right one. The tests share no state and can run in any order.
 */
#include "rtu/frame_helpers.h"
#include "rtu/number_parsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tqm {
namespace {

// Stops at the terminating zero and leaves it out: "123456789" gives the nine bytes 31 to 39.
Bytes Ascii(const char* s) {
    Bytes b;
    for (; *s; ++s)
        b.push_back(static_cast<std::uint8_t>(*s));
    return b;
}

struct CrcCase {
    const char* name;
    Bytes data;
    // The CRC's bytes in the order a frame carries them: 84 then 0A stands for the value 0A84.
    std::uint8_t lo;
    std::uint8_t hi;
};

TEST(GetCRC, KnownVectors) {
    // The row without bytes shows the starting value FFFF, which no data has changed yet.
    const CrcCase cases[] = {
        {"read request", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x84, 0x0A},
        {"detection probe", {0x00, 0x03, 0x00, 0x00, 0x00, 0x05}, 0x84, 0x18},
        // The catalogued check value of CRC-16/MODBUS, from outside this code base.
        {"check value 1-9", Ascii("123456789"), 0x37, 0x4B},
        {"no bytes", {}, 0xFF, 0xFF},
        {"write echo", {0x01, 0x06, 0x00, 0x01, 0x00, 0x03}, 0x98, 0x0B},
    };
    for (const auto& c : cases) {
        std::uint8_t lo = 0;
        std::uint8_t hi = 0;
        GetCRC(c.data, static_cast<std::int16_t>(c.data.size()), lo, hi);
        EXPECT_EQ(lo, c.lo) << c.name;
        EXPECT_EQ(hi, c.hi) << c.name;
    }
}

TEST(GetCRC, CoversOnlyTheFirstNumsBytes) {
    const Bytes frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    // Six leaves out the frame's own CRC. Counting all eight bytes would give 00 00, as a CRC run
    // over data followed by its CRC does.
    GetCRC(frame, 6, lo, hi);
    EXPECT_EQ(lo, 0x84);
    EXPECT_EQ(hi, 0x0A);
    // Nums past the end counts the whole array, never reading beyond it.
    const Bytes digits = Ascii("123456789");
    GetCRC(digits, 500, lo, hi);
    EXPECT_EQ(lo, 0x37);
    EXPECT_EQ(hi, 0x4B);
    // A negative count is taken as no bytes. lo and hi still hold 37 4B from the call before, so
    // FF FF also shows that they were written.
    GetCRC(digits, -4, lo, hi);
    EXPECT_EQ(lo, 0xFF);
    EXPECT_EQ(hi, 0xFF);
}

TEST(CheckCRC, BelowThreeBytesIsFalseWithoutLookingAtThem) {
    // FF FF is the CRC of no bytes, so a check that looked would pass these.
    const Bytes ffff{0xFF, 0xFF};
    EXPECT_FALSE(CheckCRC(ffff, 2));
    EXPECT_FALSE(CheckCRC(ffff, 1));
    EXPECT_FALSE(CheckCRC(ffff, 0));
    EXPECT_FALSE(CheckCRC(ffff, -1));
    EXPECT_FALSE(CheckCRC({}, 0));
}

TEST(CheckCRC, ValidFrameAndEachCrcByteChanged) {
    const Bytes good{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    EXPECT_TRUE(CheckCRC(good, 8));
    Bytes lowChanged = good;
    // Each CRC byte is altered alone, 84 to 85 here and 0A to 8A below, so a check that compared
    // just one of them would fail a case.
    lowChanged[6] ^= 0x01;
    EXPECT_FALSE(CheckCRC(lowChanged, 8));
    Bytes highChanged = good;
    highChanged[7] ^= 0x80;
    EXPECT_FALSE(CheckCRC(highChanged, 8));
    Bytes swapped = good;
    // Both values are right but in the wrong order, which a check that accepts either byte order
    // would let through.
    std::swap(swapped[6], swapped[7]);
    EXPECT_FALSE(CheckCRC(swapped, 8));
    Bytes bodyChanged = good;
    bodyChanged[3] = 0x01;
    EXPECT_FALSE(CheckCRC(bodyChanged, 8));
}

TEST(CheckCRC, LooksOnlyAtTheFirstNumsBytes) {
    Bytes withTail{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A, 0x55, 0xAA};
    EXPECT_TRUE(CheckCRC(withTail, 8));
    // The CRC's place follows from the count, not the array's size. With 10 the check compares 55
    // AA with the CRC of the first eight bytes, which is 00 00.
    EXPECT_FALSE(CheckCRC(withTail, 10));
    // More bytes asked for than the frame has: not a valid frame, and nothing read past it.
    const Bytes good{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    EXPECT_FALSE(CheckCRC(good, 9));
}

TEST(CheckCRC, AnyAddressAndFunctionCodePasses) {
    // The body is the same but for its function code, and its CRC is computed anew each time, so a
    // failure would mean that the code itself is being judged.
    for (int fn = 0; fn < 256; ++fn) {
        const Bytes body{0x7F, static_cast<std::uint8_t>(fn), 0x12};
        std::uint8_t lo = 0;
        std::uint8_t hi = 0;
        GetCRC(body, 3, lo, hi);
        Bytes frame = body;
        frame.push_back(lo);
        frame.push_back(hi);
        EXPECT_TRUE(CheckCRC(frame, 5)) << fn;
    }
    // The shortest frame: one byte and its CRC.
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC({0xAB}, 1, lo, hi);
    EXPECT_TRUE(CheckCRC({0xAB, lo, hi}, 3));
}

TEST(GetHEXString, Renders) {
    EXPECT_EQ(GetHEXString({0x0A}), QStringLiteral("0A"));
    // A null and an empty QString compare equal, so this does not tell which of the two comes
    // back.
    EXPECT_EQ(GetHEXString({}), QString());
    EXPECT_EQ(GetHEXString({0x01, 0x03, 0x00, 0xFF, 0xA5}), QStringLiteral("01 03 00 FF A5"));
}

struct ParseCase {
    const char* text;
    const char* delimiter;
    // nullopt means the whole text is rejected; one bad piece is enough, and the good pieces
    // before it are not returned.
    std::optional<Bytes> expected;
};

TEST(GetByteArrForHexString, Table) {
    // The value of a piece counts, not its number of digits: "00FF" is 255 and passes, "100" is
    // 256 and does not. An empty delimiter leaves the text as one piece, so "7F" passes while
    // "0103" is 259 and fails. A delimiter at the end leaves an empty last piece, an error too.
    const ParseCase cases[] = {
        {" 01 03 ", " ", Bytes{0x01, 0x03}},
        {"01 03 00 00 00 01", " ", Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}},
        {"ff 0a", " ", Bytes{0xFF, 0x0A}},
        {"A", " ", Bytes{0x0A}},
        {"00FF", " ", Bytes{0xFF}},
        {"01,03", ",", Bytes{0x01, 0x03}},
        {"01::03", "::", Bytes{0x01, 0x03}},
        {"7F", "", Bytes{0x7F}},
        // Errors for the caller.
        {"01  03", " ", std::nullopt},  // empty piece
        {"01,03", " ", std::nullopt},   // not split, so not hexadecimal
        {"0G", " ", std::nullopt},      // not hexadecimal
        {"100", " ", std::nullopt},     // above FF
        {"10000000000FF", " ", std::nullopt},
        {"-1", " ", std::nullopt},
        {"+1", " ", std::nullopt},
        {"0x10", " ", std::nullopt},
        {"01\t03", " ", std::nullopt},  // only spaces are trimmed and split
        {"\t01", " ", std::nullopt},
        {"01,", ",", std::nullopt},
        {"", " ", std::nullopt},
        {"   ", " ", std::nullopt},
        {"0103", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got =
            GetByteArrForHexString(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiter));
        EXPECT_EQ(got, c.expected) << '"' << c.text << "\" split at \"" << c.delimiter << '"';
    }
}

TEST(MakeFrame, AppendsCrcLowByteFirst) {
    EXPECT_EQ(MakeFrame("01 03 00 00 00 01"),
              (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(MakeFrame("00 03 00 00 00 05"),
              (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}));
    const auto f = MakeFrame("05 06 00 09 00 02");
    // Stops the test here on nullopt, since the next lines dereference f.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 8u);
    EXPECT_TRUE(CheckCRC(*f, 8));
    EXPECT_EQ(MakeFrame("01 03 0X"), std::nullopt);
    EXPECT_EQ(MakeFrame(""), std::nullopt);
}

TEST(RoundHalfEven, Table) {
    // Only exact ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.5001 gives 3.
    // The comparison takes -0.0 for 0.0, so the sign of a zero result is left open.
    const std::pair<double, double> cases[] = {
        {2.5, 2.0},   {3.5, 4.0},   {-2.5, -2.0},  {-3.5, -4.0},  {0.5, 0.0},
        {1.5, 2.0},   {-0.5, 0.0},  {2.4999, 2.0}, {2.5001, 3.0}, {12.5, 12.0},
        {-1.2, -1.0}, {-1.7, -2.0}, {7.0, 7.0},
    };
    for (const auto& [x, r] : cases)
        EXPECT_EQ(RoundHalfEven(x), r) << x;
}

TEST(HexByte, NumbersTable) {
    // The number is rounded half to even, then its low eight bits are kept in two's complement:
    // 300 is 12C and gives 2C, -15 gives F1, and -2.5 rounds to -2 and gives FE.
    const std::pair<double, const char*> cases[] = {
        {5, "05"},    {255, "FF"},   {256, "00"},          {300, "2C"},
        {-1, "FF"},   {2.5, "02"},   {3.5, "04"},          {0, "00"},
        {-15, "F1"},  {600, "58"},   {12.5, "0C"},         {-2.5, "FE"},
        {-0.5, "00"}, {254.6, "FF"}, {2147483647.0, "FF"}, {-2147483648.0, "00"},
    };
    for (const auto& [x, hex] : cases)
        EXPECT_EQ(HexByte(x), std::optional<QString>(QString::fromLatin1(hex))) << x;
}

// The range is that of a signed 32-bit integer and applies to the rounded value: 2147483647.5 is a
// tie that goes to the even 2147483648, one too many.
TEST(HexByte, OutOfLongRangeOrNotFiniteIsAnError) {
    EXPECT_EQ(HexByte(2147483648.0), std::nullopt);
    EXPECT_EQ(HexByte(2147483647.5), std::nullopt);  // rounds up, past the range
    EXPECT_EQ(HexByte(-2147483649.0), std::nullopt);
    EXPECT_EQ(HexByte(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(HexByte(std::nan("")), std::nullopt);
}

TEST(HexByte, TextIsReadAsANumberFirst) {
    // The text is decimal, so "12" gives 0C, and "1e2" is 100 and gives 64. The whole text must be
    // a number: "12abc" is refused, not cut to 12. "3000000000" does parse but lies outside the
    // 32-bit range.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"12", QStringLiteral("0C")},  {" 12 ", QStringLiteral("0C")},
        {"-1", QStringLiteral("FF")},  {"+300", QStringLiteral("2C")},
        {"2.5", QStringLiteral("02")}, {".5", QStringLiteral("00")},
        {"1e2", QStringLiteral("64")}, {"", std::nullopt},
        {"   ", std::nullopt},         {"abc", std::nullopt},
        {"12abc", std::nullopt},       {"1 2", std::nullopt},
        {"-", std::nullopt},           {".", std::nullopt},
        {"1e", std::nullopt},          {"1e999", std::nullopt},
        {"3000000000", std::nullopt},
    };
    for (const auto& [text, hex] : cases)
        EXPECT_EQ(HexByte(QString::fromUtf8(text)), hex) << '"' << text << '"';
}

TEST(InitArrLong, Table) {
    using V = std::vector<std::int32_t>;
    // Empty text is an empty list here, whereas GetByteArrForHexString rejects it; an empty piece
    // between or after commas is still an error. Fractions are refused, not rounded as HexByte
    // does. Both ends of the 32-bit range pass, and one above the upper end fails.
    const std::pair<const char*, std::optional<V>> cases[] = {
        {"300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200",
         V{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200}},
        {"7", V{7}},
        {" 1, 2 ", V{1, 2}},
        {"-2147483648,2147483647", V{-2147483648LL, 2147483647}},
        {"", V{}},
        {"1,,2", std::nullopt},
        {"1,", std::nullopt},
        {"1.5", std::nullopt},
        {"x", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& [text, values] : cases)
        EXPECT_EQ(initArr_Long(QString::fromUtf8(text)), values) << '"' << text << '"';
}

TEST(ByteToInteger, SignedHighByteFirst) {
    const struct {
        std::uint8_t hi, lo;
        // A float holds every 16-bit integer exactly, so the results can be compared for equality.
        float value;
    } cases[] = {
        {0xF8, 0x00, -2048.0f},  {0x00, 0xFA, 250.0f}, {0x7F, 0xFF, 32767.0f},
        {0x80, 0x00, -32768.0f}, {0xFF, 0xFF, -1.0f},  {0x00, 0x00, 0.0f},
    };
    for (const auto& c : cases) {
        // A value that no row expects, so a call that left v unwritten would fail.
        float v = 12345.0f;
        byte_to_Integer(v, c.hi, c.lo);
        EXPECT_EQ(v, c.value) << int(c.hi) << ' ' << int(c.lo);
    }
}

}  // namespace
}  // namespace tqm
