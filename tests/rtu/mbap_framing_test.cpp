// The RTU <-> Modbus TCP translation. Frames and CRCs come from the Modbus application protocol
// and messaging implementation guides and an independent CRC-16/MODBUS computation.
#include "rtu/mbap_framing.h"
#include "rtu/frame_helpers.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

struct ToMbapCase {
    const char* name;
    Bytes rtu;
    std::uint16_t transactionId;
    Bytes adu;
};

// The address byte becomes the header's unit id, so it isn't sent twice. In the first case 8 RTU
// bytes lose 2 of CRC; the 6 left give the length 00 06, and with the 6 bytes in front of them the
// ADU is 12 long. The transaction id goes high byte first, as 0xBEEF shows.
TEST(MbapFromRtu, DropsTheCrcAndPutsTheHeaderInFront) {
    const ToMbapCase cases[] = {
        {"read one register of station 1",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
         1,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}},
        {"broadcast probe keeps unit 0",
         {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18},
         0xBEEF,
         {0xBE, 0xEF, 0x00, 0x00, 0x00, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05}},
        {"write, transaction id past 255",
         {0x01, 0x06, 0x00, 0x05, 0x02, 0x58, 0x99, 0x51},
         0x0102,
         {0x01, 0x02, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x05, 0x02, 0x58}},
        {"shortest request: a function code alone",
         {0x01, 0x07, 0x41, 0xE2},
         0xFFFF,
         {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x01, 0x07}},
    };
    for (const auto& c : cases) {
        QString why;
        const std::optional<Bytes> adu = MbapFromRtu(c.rtu, c.transactionId, why);
        ASSERT_TRUE(adu.has_value()) << c.name << ": " << why.toStdString();
        EXPECT_EQ(*adu, c.adu) << c.name;
    }
}

TEST(MbapFromRtu, RefusesWhatIsNoRequest) {
    // One byte over the 256 an RTU frame may have (address, 253 bytes of PDU, CRC). It is plain
    // filler with no CRC computed for it, so expecting "longer" requires the length to be judged
    // before the CRC.
    Bytes tooLong(257, 0x01);
    const struct {
        const char* name;
        Bytes rtu;
        const char* reason;
    } cases[] = {
        {"empty", {}, "holds no request"},
        {"address, function and one byte", {0x01, 0x03, 0x84}, "holds no request"},
        {"CRC wrong", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0B}, "CRC"},
        {"CRC bytes swapped", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x84}, "CRC"},
        {"longer than one PDU", tooLong, "longer"},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(MbapFromRtu(c.rtu, 7, why).has_value()) << c.name;
        // Only a fragment of the reason is compared: enough to tell which check refused the frame,
        // while the rest of the wording may change.
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.name << ": " << why.toStdString();
    }
}

// The consumed count includes the header: it is what a reader drops from the front of its stream
// before taking the next ADU.
struct TakeCase {
    const char* name;
    Bytes stream;
    std::uint16_t transactionId;
    std::size_t consumed;
    Bytes rtu;  // the frame the exchange reads
};

// In the first case the length 00 05 follows 6 bytes, so 11 are consumed; unit 01 and the PDU 03
// 02 00 05 then get the CRC 78 47. In the last case the length is 3, so 9 of the 12 bytes are
// consumed and 00 03 00 remain.
TEST(TakeMbapAdu, CompleteAdusBecomeRtuFramesWithAFreshCrc) {
    const TakeCase cases[] = {
        {"a register's value",
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x05},
         1,
         11,
         {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}},
        {"answer to the broadcast probe stays at address 0",
         {0x12, 0x34, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03, 0x02, 0x00, 0x01},
         0x1234,
         11,
         {0x00, 0x03, 0x02, 0x00, 0x01, 0x44, 0x44}},
        {"gateway path unavailable (0x0A)",
         {0x00, 0x09, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x0A},
         9,
         9,
         {0x01, 0x83, 0x0A, 0xC1, 0x37}},
        {"gateway target failed to respond (0x0B)",
         {0x00, 0x09, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x0B},
         9,
         9,
         {0x01, 0x83, 0x0B, 0x00, 0xF7}},
        {"the next ADU's first bytes stay in the stream",
         {0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02, 0x00, 0x03, 0x00},
         2,
         9,
         {0x01, 0x83, 0x02, 0xC0, 0xF1}},
    };
    for (const auto& c : cases) {
        const MbapTake t = TakeMbapAdu(c.stream);
        ASSERT_EQ(t.status, MbapTake::Status::Complete) << c.name;
        EXPECT_EQ(t.adu.transactionId, c.transactionId) << c.name;
        EXPECT_EQ(t.consumed, c.consumed) << c.name;
        EXPECT_EQ(RtuFromMbap(t.adu), c.rtu) << c.name;
    }
}

TEST(TakeMbapAdu, WaitsForTheRestOfAnAdu) {
    const Bytes whole{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x05};
    // Stops one short of the whole ADU. Up to 5 bytes the length field itself is incomplete; from
    // 6 on it is known but the body is short. Neither may be reported as garbled, or a reply
    // arriving in pieces would be refused.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const MbapTake t = TakeMbapAdu(Bytes(whole.begin(), whole.begin() + n));
        EXPECT_EQ(t.status, MbapTake::Status::NeedMore) << n << " bytes";
    }
}

// The length counts the unit id and the PDU, so it runs from 2 to 254. The 0xFF case holds only 7
// bytes, yet must be refused at once: waiting for the other 254 could go on for good. The RTU
// reply fails because its bytes 02 00 stand where the protocol id must be 0.
TEST(TakeMbapAdu, RefusesHeadersThatAreNotModbusTcp) {
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"protocol id 1", {0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x05}},
        {"length 1: a unit id without a function", {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}},
        {"length 0", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"length beyond one PDU", {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x01}},
        // What a raw device server sends back when mbtcp:// was meant as tcp://.
        {"an RTU reply", {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}},
    };
    for (const auto& c : cases) {
        const MbapTake t = TakeMbapAdu(c.stream);
        EXPECT_EQ(t.status, MbapTake::Status::Garbled) << c.name;
        EXPECT_FALSE(t.why.isEmpty()) << c.name;
    }
}

// Every prefix of a stream of two ADUs, and every value of every header byte of the first: what
// is taken stays inside the stream, a complete ADU is its header's length, and the RTU frame
// made of it checks.
TEST(TakeMbapAdu, StaysInsideWhateverTheStreamHolds) {
    // An ADU of 11 bytes followed by one of 9. Changing the low length byte moves the first one's
    // end: a length of 14 takes exactly all 20 bytes, and 15 has to wait for more.
    const Bytes two{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00,
                    0x05, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x0B};
    std::vector<Bytes> streams;
    for (std::size_t n = 0; n <= two.size(); ++n)
        streams.emplace_back(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t at = 0; at < kMbapHeaderLength; ++at) {
        for (int v = 0; v < 256; ++v) {
            Bytes b = two;
            b[at] = static_cast<std::uint8_t>(v);
            streams.push_back(b);
        }
    }
    for (const Bytes& stream : streams) {
        const MbapTake t = TakeMbapAdu(stream);
        // Only a complete take has an ADU to check; the other outcomes have their own tests above.
        if (t.status != MbapTake::Status::Complete)
            continue;
        ASSERT_LE(t.consumed, stream.size());
        // The expected size is worked out from the stream's own length field, so it also holds for
        // altered lengths: 6 bytes up to the end of that field, plus its value. The unit id
        // belongs to the header, which leaves the PDU one byte shorter than the length: 4 for a
        // length of 5.
        EXPECT_EQ(t.consumed, 6u + ((std::size_t{stream[4]} << 8) | stream[5]));
        EXPECT_EQ(t.adu.pdu.size(), t.consumed - kMbapHeaderLength);
        const Bytes rtu = RtuFromMbap(t.adu);
        EXPECT_TRUE(CheckCRC(rtu, static_cast<std::int16_t>(rtu.size())));
    }
}

}  // namespace
}  // namespace tqm
