#pragma once

#include <functional>

namespace tqm {

// How a port drives the direction of a 2-wire RS-485 line.
enum class Rs485Direction {
    Off,            // the adapter switches by itself (most USB adapters): nothing to do
    Kernel,         // the driver's RS-485 mode raises RTS while it sends
    RtsAroundSend,  // the driver has none: RTS is raised before each send and dropped after it
};

// The system's ioctl, or a test's.
using IoctlCall = std::function<int(int fd, unsigned long request, void* arg)>;

// Asks the driver of the port on `fd` for its RS-485 mode: enabled, RTS raised on send and
// dropped after it, no delays before or after the send (TIOCSRS485 with SER_RS485_ENABLED |
// SER_RS485_RTS_ON_SEND). Kernel once reading the mode back shows it on; RtsAroundSend where the
// driver has no such mode, refuses it, or takes it and leaves it off (drivers that ignore flags
// they do not know). Outside Linux: RtsAroundSend.
Rs485Direction EnableRs485(int fd, const IoctlCall& ioctl);
// Turns the driver's RS-485 mode off again (the port's next user may not want it).
void DisableRs485(int fd, const IoctlCall& ioctl);

}  // namespace tqm
