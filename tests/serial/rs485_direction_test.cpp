// The choice of RS-485 direction control, over a fake ioctl that plays a driver: never a real
// port.
#include <gtest/gtest.h>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "serial/rs485_direction.h"
#endif

#ifdef __linux__
namespace tqm::testing {
namespace {

// A driver: whether it knows the mode, whether it takes a new one, whether it keeps the flags.
struct FakeDriver {
    bool hasMode = true;
    bool refusesSet = false;
    bool ignoresFlags = false;
    serial_rs485 mode{};
    std::vector<unsigned long> calls;

    IoctlCall call() {
        return [this](int fd, unsigned long request, void* arg) {
            EXPECT_EQ(fd, 7);
            calls.push_back(request);
            if (!hasMode) {
                errno = ENOTTY;
                return -1;
            }
            auto* m = static_cast<serial_rs485*>(arg);
            if (request == TIOCGRS485) {
                *m = mode;
                return 0;
            }
            if (request == TIOCSRS485) {
                if (refusesSet) {
                    errno = EINVAL;
                    return -1;
                }
                if (!ignoresFlags)
                    mode = *m;
                return 0;
            }
            errno = EINVAL;
            return -1;
        };
    }
};

struct DirectionCase {
    const char* name;
    bool hasMode;
    bool refusesSet;
    bool ignoresFlags;
    Rs485Direction want;
};

class Rs485Choice : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(Rs485Choice, IsTheKernelsModeWhereTheDriverKeepsItElseRtsAroundTheSend) {
    const DirectionCase& k = GetParam();
    FakeDriver d;
    d.hasMode = k.hasMode;
    d.refusesSet = k.refusesSet;
    d.ignoresFlags = k.ignoresFlags;
    // A mode left behind by someone else: RTS held up after the send, receiving while sending.
    d.mode.flags = SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX;
    d.mode.delay_rts_after_send = 30;
    EXPECT_EQ(EnableRs485(7, d.call()), k.want);
    if (k.want == Rs485Direction::Kernel) {
        EXPECT_EQ(d.mode.flags & (SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND),
                  unsigned(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND));
        EXPECT_EQ(d.mode.flags & (SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX), 0u);
        EXPECT_EQ(d.mode.delay_rts_before_send, 0u);
        EXPECT_EQ(d.mode.delay_rts_after_send, 0u);
        // Off again at the end, the rest of the mode as it was set.
        DisableRs485(7, d.call());
        EXPECT_EQ(d.mode.flags & SER_RS485_ENABLED, 0u);
        EXPECT_EQ(d.mode.flags & SER_RS485_RTS_ON_SEND, unsigned(SER_RS485_RTS_ON_SEND));
    }
}

const DirectionCase kChoices[] = {
    {"driver_keeps_the_mode", true, false, false, Rs485Direction::Kernel},
    {"driver_without_the_mode", false, false, false, Rs485Direction::RtsAroundSend},
    {"driver_refuses_it", true, true, false, Rs485Direction::RtsAroundSend},
    {"driver_takes_it_and_leaves_it_off", true, false, true, Rs485Direction::RtsAroundSend},
};

INSTANTIATE_TEST_SUITE_P(Table, Rs485Choice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rs485Choice, ADriverWithoutTheModeIsAskedOnceAndNeverSet) {
    FakeDriver d;
    d.hasMode = false;
    EXPECT_EQ(EnableRs485(7, d.call()), Rs485Direction::RtsAroundSend);
    EXPECT_EQ(d.calls, std::vector<unsigned long>{TIOCGRS485});
}

}  // namespace
}  // namespace tqm::testing
#endif
