/*
 * Switches a serial driver's own RS-485 mode on and off by reading its settings, changing flag
 * bits and writing them back, and tells the caller who must drive RTS. Outside Linux no driver is
 * asked and the caller has to raise RTS.
 */
#include "serial/rs485_direction.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace tqm {

#ifdef __linux__

Rs485Direction EnableRs485(int fd, const IoctlCall& ioctl) {
    serial_rs485 mode{};
    // A driver without the mode answers ENOTTY here: its RTS is ours to raise around the send.
    if (ioctl(fd, TIOCGRS485, &mode) != 0)
        return Rs485Direction::RtsAroundSend;
    mode.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    // The other flags stay as the driver gave them, so these two have to be cleared by name.
    mode.flags &=
        ~static_cast<decltype(mode.flags)>(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
    mode.delay_rts_before_send = 0;
    mode.delay_rts_after_send = 0;
    if (ioctl(fd, TIOCSRS485, &mode) != 0)
        return Rs485Direction::RtsAroundSend;
    serial_rs485 now{};
    if (ioctl(fd, TIOCGRS485, &now) != 0 || (now.flags & SER_RS485_ENABLED) == 0 ||
        (now.flags & SER_RS485_RTS_ON_SEND) == 0)
        return Rs485Direction::RtsAroundSend;
    return Rs485Direction::Kernel;
}

void DisableRs485(int fd, const IoctlCall& ioctl) {
    serial_rs485 mode{};
    if (ioctl(fd, TIOCGRS485, &mode) != 0)
        return;
    // Only the enable bit goes; the rest is written back as read.
    mode.flags &= ~static_cast<decltype(mode.flags)>(SER_RS485_ENABLED);
    ioctl(fd, TIOCSRS485, &mode);
}

#else

Rs485Direction EnableRs485(int, const IoctlCall&) {
    return Rs485Direction::RtsAroundSend;
}

void DisableRs485(int, const IoctlCall&) {}

#endif

}  // namespace tqm
