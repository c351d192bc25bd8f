#include "serial/ccomm.h"

#include <gtest/gtest.h>

#include <memory>

#include "serial/baud_table.h"
#include "sim/model/module_model.h"
#include "support/scripted_pcomm.h"
#include "support/simulated_ports.h"
#include "support/virtual_time.h"

namespace tqm::testing {
namespace {

// The serial object over a scripted back-end, its poll timer and the tick clock, all in one
// virtual time. Events are written down with the virtual instant they came at.
struct Rig {
    explicit Rig(std::uint32_t clockStart = 0) : clock(s, clockStart) {
        comm = std::make_unique<cComm>(pc, clock);
        comm->InitObject(timer);
        comm->OnComm.connect([this] {
            onCommAt.push_back(s.now());
            events << QStringLiteral("OnComm");
        });
        comm->OnLost.connect([this] {
            ++lost;
            portOpenWhenLost = comm->PortOpen();
            events << QStringLiteral("OnLost");
        });
        comm->OnSend.connect([this](const Bytes& b) { sent.push_back(b); });
    }

    // Opens port 1 at 9600 8N1 and forgets the calls that took.
    void open(int port = 1) {
        pc.present.insert(port);
        ASSERT_EQ(comm->OpenComm(port, 9600, 0, 0), cComm::Opened);
        pc.calls.clear();
    }

    VirtualScheduler s;
    VirtualClock clock;
    VirtualTimer timer{s};
    ScriptedPComm pc{s};
    std::unique_ptr<cComm> comm;
    std::vector<std::uint64_t> onCommAt;
    QStringList events;
    int lost = 0;
    bool portOpenWhenLost = true;
    std::vector<Bytes> sent;
};

TEST(cCommCreation, DefaultsOfThePortRecordAndBuffers) {
    Rig r;
    const PortSettings& p = r.comm->Port();
    EXPECT_FALSE(p.PortOpen);
    EXPECT_EQ(p.PortNo, 1);
    EXPECT_EQ(p.BaudCode, 12);
    EXPECT_EQ(p.ParityCode, 0);
    EXPECT_EQ(p.DataBitsCode, 3);
    EXPECT_EQ(p.StopBitsCode, 0);
    EXPECT_EQ(p.HwFlow, 0);
    EXPECT_EQ(p.SwFlow, 0);
    EXPECT_EQ(p.DtrState, 1);
    EXPECT_EQ(p.RtsState, 1);
    EXPECT_TRUE(r.comm->RecvIdle());
    EXPECT_EQ(r.comm->RecvGapMs(), 100);
    EXPECT_EQ(r.comm->DataLen(), 0);
    EXPECT_EQ(r.comm->LastRecvTick(), 0u);
}

TEST(cCommInitObject, DisablesTheTimerAndSetsFiftyMs) {
    VirtualScheduler s;
    VirtualClock clock(s);
    VirtualTimer timer(s, 10);
    timer.setEnabled(true);
    ScriptedPComm pc(s);
    cComm comm(pc, clock);
    comm.InitObject(timer);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.interval(), 50);
    s.advance(500);
    EXPECT_EQ(timer.ticks(), 0u);
}

TEST(cCommPoll, ReadsEveryFiftyMsFromTheOpenUntilDestroyedEvenWhenClosed) {
    Rig r;
    r.pc.recordReads = true;
    r.open();
    r.s.advance(49);
    EXPECT_TRUE(r.pc.calls.isEmpty());
    r.s.advance(1);
    EXPECT_EQ(r.pc.calls, QStringList{"read 1"});
    r.comm->CloseComm();
    EXPECT_TRUE(r.timer.enabled());
    r.pc.calls.clear();
    r.s.advance(100);
    // The closed port is still polled; its failure counts as no bytes.
    EXPECT_EQ(r.pc.calls, (QStringList{"read 1", "read 1"}));
    EXPECT_LT(r.comm->ReadCount(), 0);
    EXPECT_EQ(r.comm->DataLen(), 0);
    EXPECT_TRUE(r.comm->RecvIdle());

    r.comm.reset();
    EXPECT_FALSE(r.timer.enabled());
    EXPECT_EQ(r.pc.calls.last(), "close 1");
    r.pc.calls.clear();
    // The owner's timer outlives the object: its ticks no longer come to it.
    r.timer.Tick.raise();
    EXPECT_TRUE(r.pc.calls.isEmpty());
}

TEST(cCommBurst, BytesOverSeveralPollsRaiseOneOnComm) {
    Rig r;
    r.open();
    r.pc.arriveAt(60, {0x01, 0x03});
    r.pc.arriveAt(120, {0x02});
    r.pc.arriveAt(190, {0xAA, 0xBB});
    // Reads at 100, 150 and 200; the tick at 300 is exactly 100 ms after the last read.
    r.s.advance(349);
    EXPECT_TRUE(r.onCommAt.empty());
    EXPECT_FALSE(r.comm->RecvIdle());
    r.s.advance(1);
    EXPECT_EQ(r.onCommAt, std::vector<std::uint64_t>{350});
    EXPECT_TRUE(r.comm->RecvIdle());
    r.s.advance(1000);
    EXPECT_EQ(r.onCommAt.size(), 1u);
    EXPECT_EQ(r.comm->DataLen(), 5);
    EXPECT_EQ(r.comm->GetData(), (Bytes{0x01, 0x03, 0x02, 0xAA, 0xBB}));
    EXPECT_EQ(r.comm->DataLen(), 0);
}

TEST(cCommBurst, GapMustBeStrictlyMoreThanOneHundredMs) {
    Rig r;
    r.open();
    // The test drives the ticks itself to reach the instants between two polls.
    r.timer.setEnabled(false);
    r.s.advance(7);
    r.pc.arriveAt(7, {0x42});
    r.timer.Tick.raise();
    EXPECT_EQ(r.comm->LastRecvTick(), 7u);
    r.s.advance(100);
    r.timer.Tick.raise();
    EXPECT_TRUE(r.onCommAt.empty());
    r.s.advance(1);
    r.timer.Tick.raise();
    EXPECT_EQ(r.onCommAt, std::vector<std::uint64_t>{108});
    r.timer.Tick.raise();
    EXPECT_EQ(r.onCommAt.size(), 1u);
}

class cCommWrap : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(cCommWrap, ElapsedTimeIsRightAcrossTheTickCountWrap) {
    // The read at 100 ms comes 21 ms before the tick count passes the wrap point.
    Rig r(GetParam());
    r.open();
    r.pc.arriveAt(90, {0x10, 0x20});
    r.s.advance(249);
    EXPECT_EQ(r.comm->LastRecvTick(), GetParam() + 100u);
    EXPECT_TRUE(r.onCommAt.empty());
    r.s.advance(1);
    EXPECT_EQ(r.onCommAt, std::vector<std::uint64_t>{250});
}

INSTANTIATE_TEST_SUITE_P(UnsignedAndSignedWrap, cCommWrap,
                         ::testing::Values(0xFFFFFFFFu - 120u, 0x7FFFFFFFu - 120u));

// Closing used to keep the burst in progress: its OnComm still came after the close, and
// its bytes were glued to the front of whatever the next open received.
TEST(cCommBurst, ClosingDropsTheBurstInProgress) {
    Rig r;
    r.open();
    r.pc.arriveAt(40, {0x01});
    r.s.advance(60);
    ASSERT_EQ(r.comm->DataLen(), 1);
    r.comm->CloseComm();
    EXPECT_FALSE(r.comm->PortOpen());
    EXPECT_EQ(r.comm->DataLen(), 0);
    EXPECT_TRUE(r.comm->RecvIdle());
    r.s.advance(1000);
    EXPECT_TRUE(r.onCommAt.empty());
}

TEST(cCommGetData, WithNothingReceivedGivesOneByte) {
    Rig r;
    EXPECT_EQ(r.comm->GetData(), Bytes{0x00});
    EXPECT_EQ(r.comm->DataLen(), 0);
    r.open();
    r.pc.arriveAt(10, {0x11, 0x22});
    r.s.advance(300);
    EXPECT_EQ(r.comm->GetData(), (Bytes{0x11, 0x22}));
    // Emptied: one element, the byte left at the first position.
    EXPECT_EQ(r.comm->GetData(), Bytes{0x11});
    EXPECT_EQ(r.comm->DataLen(), 0);
}

// The bytes a closed port left behind (a complete burst nobody took, or one cut by the loss of
// the port) used to come first in the next GetData, ahead of the next port's reply.
struct LeftBehindCase {
    const char* name;
    bool burstEnded;  // OnComm came before the port went
    bool lost;        // the port vanished rather than being closed by its owner
};

class cCommLeftBehind : public ::testing::TestWithParam<LeftBehindCase> {};

TEST_P(cCommLeftBehind, BytesOfAClosedPortNeverGlueToTheNextReply) {
    const LeftBehindCase c = GetParam();
    Rig r;
    r.open();
    r.pc.arriveAt(10, {0x01, 0x02});
    r.s.advance(c.burstEnded ? 300 : 60);
    ASSERT_EQ(r.onCommAt.size(), c.burstEnded ? 1u : 0u);
    ASSERT_EQ(r.comm->DataLen(), 2);
    if (c.lost) {
        r.pc.readOverride = SIO_PORTLOST;
        r.s.advance(50);
        ASSERT_EQ(r.lost, 1);
        r.pc.readOverride = 0;
    } else {
        r.comm->CloseComm();
        EXPECT_EQ(r.comm->DataLen(), 0);
    }
    ASSERT_EQ(r.comm->OpenComm(1, 19200, 0, 0), cComm::Opened);
    EXPECT_EQ(r.comm->DataLen(), 0);
    r.pc.arriveAt(r.s.now() + 10, {0x03});
    r.s.advance(300);
    EXPECT_EQ(r.comm->GetData(), Bytes{0x03});
}

INSTANTIATE_TEST_SUITE_P(Closes, cCommLeftBehind,
                         ::testing::Values(LeftBehindCase{"TakenByNobody", true, false},
                                           LeftBehindCase{"CutByTheClose", false, false},
                                           LeftBehindCase{"CutByTheLoss", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(cCommReadNow, SeesWhatHasArrivedWithoutEndingTheBurst) {
    Rig r;
    r.open();
    r.pc.arriveAt(60, {0x01, 0x03});
    r.s.advance(70);
    EXPECT_EQ(r.comm->DataLen(), 0);  // the next poll is at 100
    EXPECT_EQ(r.comm->RecvCount(), 0u);
    r.comm->ReadNow();
    EXPECT_EQ(r.comm->DataLen(), 2);
    EXPECT_EQ(r.comm->RecvCount(), 2u);
    EXPECT_TRUE(r.onCommAt.empty());
    EXPECT_FALSE(r.comm->RecvIdle());
    // The burst's silence counts from the read at 70: the poll at 150 finds 80 ms, the one
    // at 200 finds 130 ms and ends it.
    r.s.advance(129);
    EXPECT_TRUE(r.onCommAt.empty());
    r.s.advance(1);
    EXPECT_EQ(r.onCommAt, std::vector<std::uint64_t>{200});
    EXPECT_EQ(r.comm->GetData(), (Bytes{0x01, 0x03}));
}

TEST(cCommReadNow, CountKeepsEveryByteReadAndDiscardEndsTheBurstQuietly) {
    Rig r;
    r.open();
    r.pc.arriveAt(10, {0x01, 0x02, 0x03});
    r.s.advance(50);
    ASSERT_EQ(r.comm->DataLen(), 3);
    r.comm->DiscardReceived();
    EXPECT_EQ(r.comm->DataLen(), 0);
    EXPECT_TRUE(r.comm->RecvIdle());
    EXPECT_EQ(r.comm->RecvCount(), 3u);  // a count of what came, not of what is kept
    r.s.advance(500);
    EXPECT_TRUE(r.onCommAt.empty());
    // The next byte starts a burst of its own: read at 650, ended at 800.
    r.pc.arriveAt(610, {0x7E});
    r.s.advance(300);
    EXPECT_EQ(r.onCommAt, std::vector<std::uint64_t>{800});
    EXPECT_EQ(r.comm->RecvCount(), 4u);
    EXPECT_EQ(r.comm->GetData(), Bytes{0x7E});
}

TEST(cCommBurst, RecvBuffNeverOverflows) {
    Rig r;
    r.open();
    const int total = cComm::kRecvBuffSize + 1000;
    Bytes flood(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
        flood[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 251);
    r.pc.arriveAt(10, flood);
    // 1024 bytes a poll: 21 polls read it all, then the gap ends the burst.
    r.s.advance(2000);
    EXPECT_EQ(r.pc.unreadBytes(), 0u);
    EXPECT_EQ(r.onCommAt.size(), 1u);
    EXPECT_EQ(r.comm->DataLen(), cComm::kRecvBuffSize);
    EXPECT_EQ(r.comm->DroppedBytes(), 1000u);
    EXPECT_TRUE(r.comm->PortOpen());
    EXPECT_EQ(r.comm->RecvGapMs(), 100);
    const Bytes got = r.comm->GetData();
    EXPECT_EQ(got, Bytes(flood.begin(), flood.begin() + cComm::kRecvBuffSize));

    // The next reply is received as usual.
    r.pc.arriveAt(r.s.now() + 5, {0xCA, 0xFE});
    r.s.advance(300);
    EXPECT_EQ(r.onCommAt.size(), 2u);
    EXPECT_EQ(r.comm->GetData(), (Bytes{0xCA, 0xFE}));
    EXPECT_EQ(r.comm->DroppedBytes(), 1000u);
}

TEST(cCommBurst, ABurstThatMeetsAFullBufferStillEndsWithOnComm) {
    Rig r;
    r.open();
    r.pc.arriveAt(10, Bytes(cComm::kRecvBuffSize, 0x55));
    r.s.advance(2000);
    ASSERT_EQ(r.onCommAt.size(), 1u);
    // Not taken: the buffer is full, and a further reply is dropped whole but still ends.
    r.pc.arriveAt(r.s.now() + 5, {0x01, 0x02, 0x03});
    r.s.advance(300);
    EXPECT_EQ(r.onCommAt.size(), 2u);
    EXPECT_EQ(r.comm->DataLen(), cComm::kRecvBuffSize);
    EXPECT_EQ(r.comm->DroppedBytes(), 3u);
}

TEST(cCommOpen, OpenedSetsUpTheLineInOrder) {
    Rig r;
    r.pc.present = {3};
    r.pc.baud = 9600;
    EXPECT_EQ(r.comm->OpenComm(3, 9600, 1, 2), cComm::Opened);
    EXPECT_EQ(r.pc.calls, (QStringList{"open 3", "ioctl 3 12 31", "flowctrl 3 0", "DTR 3 1",
                                       "RTS 3 1", "getbaud 3", "setwto 3 100"}));
    EXPECT_TRUE(r.comm->PortOpen());
    EXPECT_TRUE(r.timer.enabled());
    EXPECT_EQ(r.timer.interval(), 50);
    const PortSettings& p = r.comm->Port();
    EXPECT_EQ(p.PortNo, 3);
    EXPECT_EQ(p.BaudCode, 12);
    EXPECT_EQ(p.StopBitsCode, 4);
    EXPECT_EQ(p.ParityCode, 24);
}

TEST(cCommOpen, ParityAndStopBitCodes) {
    const struct {
        int stopBit, parity;
        int stopCode, parityCode;
    } cases[] = {
        {0, 0, 0, 0}, {1, 1, 4, 8}, {0, 2, 0, 24}, {1, 3, 4, 40}, {0, 4, 0, 56},
    };
    for (const auto& c : cases) {
        Rig r;
        ASSERT_EQ(r.comm->OpenComm(1, 4800, c.stopBit, c.parity), cComm::Opened);
        EXPECT_EQ(r.comm->Port().StopBitsCode, c.stopCode);
        EXPECT_EQ(r.comm->Port().ParityCode, c.parityCode);
        EXPECT_EQ(r.pc.calls.value(1),
                  QStringLiteral("ioctl 1 10 %1").arg(c.parityCode | 3 | c.stopCode));
    }
}

TEST(cCommOpen, OtherStopBitAndParityValuesLeaveTheFields) {
    Rig r;
    ASSERT_EQ(r.comm->OpenComm(1, 9600, 1, 3), cComm::Opened);
    r.comm->CloseComm();
    r.pc.calls.clear();
    ASSERT_EQ(r.comm->OpenComm(1, 9600, 2, 5), cComm::Opened);
    EXPECT_EQ(r.comm->Port().StopBitsCode, 4);
    EXPECT_EQ(r.comm->Port().ParityCode, 40);
    r.comm->CloseComm();
    ASSERT_EQ(r.comm->OpenComm(1, 9600, -1, -1), cComm::Opened);
    EXPECT_EQ(r.comm->Port().StopBitsCode, 4);
    EXPECT_EQ(r.comm->Port().ParityCode, 40);
}

TEST(cCommOpen, LibraryFailureKeepsTheNewFieldsAndLeavesTheTimerOff) {
    for (bool busy : {false, true}) {
        Rig r;
        r.open(1);
        r.comm->CloseComm();
        ASSERT_TRUE(r.timer.enabled());
        r.pc.calls.clear();
        if (busy) {
            r.pc.present.insert(5);
            r.pc.busy.insert(5);
        }
        EXPECT_EQ(r.comm->OpenComm(5, 115200, 1, 1), cComm::Failed) << busy;
        EXPECT_EQ(r.pc.calls, (QStringList{"open 5", "close 5"}));
        EXPECT_FALSE(r.comm->PortOpen());
        EXPECT_FALSE(r.timer.enabled());
        EXPECT_FALSE(r.comm->LastOpenError().isEmpty());
        const PortSettings& p = r.comm->Port();
        EXPECT_EQ(p.PortNo, 5);
        EXPECT_EQ(p.BaudCode, 16);
        EXPECT_EQ(p.StopBitsCode, 4);
        EXPECT_EQ(p.ParityCode, 8);
    }
}

TEST(cCommOpen, LineSetUpStopsAtTheFirstFailure) {
    const QStringList full{"open 1", "ioctl 1 12 3", "flowctrl 1 0", "DTR 1 1", "RTS 1 1"};
    const struct {
        const char* routine;
        int upTo;  // calls of `full` made, the failing one included
    } cases[] = {{"ioctl", 2}, {"flowctrl", 3}, {"DTR", 4}, {"RTS", 5}};
    for (const auto& c : cases) {
        Rig r;
        r.pc.fail[QString::fromLatin1(c.routine)] = SIO_BADPARM;
        EXPECT_EQ(r.comm->OpenComm(1, 9600, 0, 0), cComm::Failed) << c.routine;
        QStringList expected = full.mid(0, c.upTo);
        expected << "close 1";
        EXPECT_EQ(r.pc.calls, expected) << c.routine;
        EXPECT_FALSE(r.comm->PortOpen());
        EXPECT_FALSE(r.timer.enabled());
        EXPECT_TRUE(r.pc.open.empty());
    }
}

TEST(cCommOpen, AlreadyOpenChangesNothing) {
    Rig r;
    r.pc.present = {2, 7};
    ASSERT_EQ(r.comm->OpenComm(2, 38400, 1, 4), cComm::Opened);
    r.pc.calls.clear();
    const PortSettings before = r.comm->Port();
    EXPECT_EQ(r.comm->OpenComm(7, 300, 0, 0), cComm::AlreadyOpen);
    EXPECT_TRUE(r.pc.calls.isEmpty());
    const PortSettings& p = r.comm->Port();
    EXPECT_EQ(p.PortNo, before.PortNo);
    EXPECT_EQ(p.BaudCode, before.BaudCode);
    EXPECT_EQ(p.StopBitsCode, before.StopBitsCode);
    EXPECT_EQ(p.ParityCode, before.ParityCode);
    EXPECT_TRUE(r.comm->PortOpen());
    EXPECT_TRUE(r.timer.enabled());
}

TEST(cCommOpen, RateOutsideTheTableTouchesNeitherPortNorTimer) {
    for (int rate : {43000, 56000}) {
        for (bool timerOn : {false, true}) {
            Rig r;
            if (timerOn) {
                r.open(1);
                r.comm->CloseComm();
                r.pc.calls.clear();
            }
            ASSERT_EQ(r.timer.enabled(), timerOn);
            EXPECT_EQ(r.comm->OpenComm(4, rate, 1, 2), cComm::UnknownBaud) << rate;
            EXPECT_TRUE(r.pc.calls.isEmpty());
            EXPECT_EQ(r.timer.enabled(), timerOn);
            EXPECT_FALSE(r.comm->PortOpen());
            const PortSettings& p = r.comm->Port();
            EXPECT_EQ(p.PortNo, 4);
            EXPECT_EQ(p.BaudCode, -1);
            EXPECT_EQ(p.StopBitsCode, 4);
            EXPECT_EQ(p.ParityCode, 24);
        }
    }
}

TEST(cCommOpen, SetUpWriteTimeoutIsOneHundredMsAtEveryTableRate) {
    for (const auto& e : BaudTable()) {
        Rig r;
        r.pc.baud = e.text.toInt();
        ASSERT_EQ(r.comm->OpenComm(1, e.text.toInt(), 0, 0), cComm::Opened);
        EXPECT_EQ(r.pc.calls.value(1), QStringLiteral("ioctl 1 %1 3").arg(e.code));
        EXPECT_EQ(r.pc.calls.last(), "setwto 1 100") << e.text.toStdString();
    }
}

TEST(cCommOpen, SetUpWriteTimeoutArithmetic) {
    const struct {
        long baud;
        unsigned long ms;
    } cases[] = {
        {1, 3000},    // 1000 ms a bit, three of them
        {7, 429},     // 142.857 rounds to 143
        {2000, 100},  // 0.5 rounds to 0, taken as 1, under the floor of 100
        {0, 100},     // unknown rate: the slowest rate of the table, no division by zero
        {-3, 100},
    };
    for (const auto& c : cases) {
        Rig r;
        r.pc.baud = c.baud;
        ASSERT_EQ(r.comm->OpenComm(1, 9600, 0, 0), cComm::Opened);
        EXPECT_EQ(r.pc.calls.last(), QStringLiteral("setwto 1 %1").arg(c.ms)) << c.baud;
    }
}

TEST(cCommSend, WriteTimeoutThroughTheSeamAndOnSend) {
    const struct {
        long baud;
        unsigned long ms;
    } cases[] = {
        {300, 1707}, {600, 853},  {1200, 512}, {9600, 512}, {921600, 512},
        {75, 6827},  {50, 10240}, {0, 10240},  {-1, 10240},
    };
    const Bytes frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    for (const auto& c : cases) {
        Rig r;
        r.open();
        r.pc.baud = c.baud;
        r.pc.writeTimeout = 333;
        r.comm->SendData(frame);
        EXPECT_EQ(r.pc.calls,
                  (QStringList{"getwto 1", "getbaud 1", QStringLiteral("setwto 1 %1").arg(c.ms),
                               "write 1 01 03 00 00 00 01 84 0A", "setwto 1 333"}))
            << c.baud;
        ASSERT_EQ(r.sent.size(), 1u);
        EXPECT_EQ(r.sent[0], frame);
    }
}

TEST(cCommSend, OnSendIsRaisedWhateverTheWriteGave) {
    Rig r;  // never opened: the write fails, the event still comes
    r.comm->SendData({0x7F});
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0], Bytes{0x7F});
    EXPECT_TRUE(r.pc.calls.contains("write 1 7F"));
}

TEST(cCommSend, ReportsWhetherTheWholeFrameWentOut) {
    const Bytes frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const struct {
        int written;  // what sio_write gives; 0: the frame's length
        bool sent;
    } cases[] = {{0, true},
                 {SIO_WRITETIMEOUT, false},
                 {SIO_PORTLOST, false},
                 {SIO_BADPORT, false},
                 {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        Rig r;
        r.open();
        if (c.written != 0)
            r.pc.writeResult = c.written;
        r.pc.writeTimeout = 333;
        EXPECT_EQ(r.comm->SendData(frame), c.sent);
        ASSERT_EQ(r.sent.size(), 1u);  // OnSend whatever the write gave
        EXPECT_EQ(r.pc.calls.last(), QStringLiteral("setwto 1 333"));  // time-out put back
    }
}

TEST(cCommPorts, EnumeratesOneToOneHundred) {
    Rig r;
    r.pc.present = {1, 2, 3, 7, 16, 100, 101};
    r.pc.busy = {2, 16};
    std::vector<std::int32_t> list{42};
    EXPECT_EQ(r.comm->GetComPortList(list), 4);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.begin() + 4),
              (std::vector<std::int32_t>{1, 3, 7, 100}));
    EXPECT_TRUE(std::all_of(list.begin() + 4, list.end(), [](int v) { return v == 0; }));
    QStringList expected;
    for (int p = 1; p <= 100; ++p)
        expected << QStringLiteral("open %1").arg(p) << QStringLiteral("close %1").arg(p);
    EXPECT_EQ(r.pc.calls, expected);
    EXPECT_TRUE(r.pc.open.empty());
}

TEST(cCommPorts, NoPortsGivesZero) {
    Rig r;
    r.pc.present.clear();
    std::vector<std::int32_t> list;
    EXPECT_EQ(r.comm->GetComPortList(list), 0);
    EXPECT_EQ(list.size(), 100u);
}

TEST(cCommPorts, OwnOpenPortIsListedAndStaysOpen) {
    Rig r;
    r.pc.present = {1, 3};
    r.open(3);
    std::vector<std::int32_t> list;
    EXPECT_EQ(r.comm->GetComPortList(list), 2);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 3);
    EXPECT_FALSE(r.pc.calls.contains("close 3"));
    EXPECT_TRUE(r.pc.open.count(3));
    EXPECT_TRUE(r.comm->PortOpen());
}

TEST(cCommLost, VanishedPortIsClosedAndReportedOnce) {
    Rig r;
    r.open();
    r.pc.arriveAt(40, {0x01, 0x02});
    r.s.advance(60);
    r.pc.readOverride = SIO_PORTLOST;
    r.s.advance(40);  // the poll at 100 finds the port gone
    EXPECT_EQ(r.lost, 1);
    EXPECT_FALSE(r.portOpenWhenLost);
    EXPECT_FALSE(r.comm->PortOpen());
    EXPECT_EQ(r.pc.calls, QStringList{"close 1"});
    EXPECT_TRUE(r.onCommAt.empty());
    // Later polls keep getting the same answer: no second report, no second close.
    r.s.advance(1000);
    EXPECT_EQ(r.lost, 1);
    EXPECT_EQ(r.pc.calls, QStringList{"close 1"});
    // The pending burst still ended as usual.
    EXPECT_EQ(r.onCommAt, std::vector<std::uint64_t>{200});
    EXPECT_EQ(r.comm->GetData(), (Bytes{0x01, 0x02}));
}

TEST(cCommLost, OnCommComesBeforeOnLostInTheSameTick) {
    Rig r;
    r.open();
    r.pc.arriveAt(40, {0x01});
    r.s.advance(199);
    r.pc.readOverride = SIO_PORTLOST;
    r.s.advance(1);
    EXPECT_EQ(r.events, (QStringList{"OnComm", "OnLost"}));
}

TEST(cCommLost, ReopenedPortThatVanishesIsReportedAgain) {
    Rig r;
    r.open();
    r.pc.readOverride = SIO_PORTLOST;
    r.s.advance(50);
    ASSERT_EQ(r.lost, 1);
    r.pc.readOverride = 0;
    ASSERT_EQ(r.comm->OpenComm(1, 9600, 0, 0), cComm::Opened);
    r.s.advance(50);
    EXPECT_EQ(r.lost, 1);
    r.pc.readOverride = SIO_PORTLOST;
    r.s.advance(50);
    EXPECT_EQ(r.lost, 2);
}

TEST(cCommLost, PortLostOnAClosedPortIsNoNews) {
    Rig r;
    r.open();
    r.comm->CloseComm();
    r.pc.calls.clear();
    r.pc.readOverride = SIO_PORTLOST;
    r.s.advance(200);
    EXPECT_EQ(r.lost, 0);
    EXPECT_TRUE(r.pc.calls.isEmpty());
}

// A back-end that reports arrivals: each read is handed on as it comes, no poll runs, and no
// burst is kept for anyone to take.
TEST(cCommReported, BytesAreHandedOnAsTheyComeAndNothingIsPolled) {
    VirtualScheduler s;
    VirtualClock clock(s);
    VirtualTimer timer(s);
    SimulatedPorts ports(s);
    ports.setNotifying(true);
    ports.addPort(1);
    cComm comm(ports, clock);
    comm.InitObject(timer);
    int bursts = 0;
    comm.OnComm.connect([&] { ++bursts; });
    std::vector<std::pair<std::uint64_t, Bytes>> received;
    comm.Received.connect([&](const Bytes& b) { received.push_back({s.now(), b}); });
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), cComm::Opened);
    EXPECT_TRUE(comm.notified());
    EXPECT_FALSE(timer.enabled());

    const Bytes frame{0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};
    ports.injectNoise(1, frame, 10);
    s.advance(1000);
    Bytes joined;
    for (const auto& r : received)
        joined.insert(joined.end(), r.second.begin(), r.second.end());
    EXPECT_EQ(joined, frame);
    // At 9600 baud a character every 1.04 ms: the last one is read in the 18th millisecond.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().first, 18u);
    EXPECT_EQ(timer.ticks(), 0u);
    EXPECT_EQ(bursts, 0);
    EXPECT_EQ(comm.DataLen(), 0);
    EXPECT_EQ(comm.RecvCount(), frame.size());
}

}  // namespace
}  // namespace tqm::testing
