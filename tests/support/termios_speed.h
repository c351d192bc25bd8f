#pragma once

#include <termios.h>

namespace tqm::testing {

// The termios speed constant of a standard rate; 0 for a rate termios has no constant for
// (7200, say), which a pseudo-terminal then cannot be set to.
inline speed_t StandardSpeed(int rate) {
    switch (rate) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return 0;  // 7200 has no standard code
    }
}

}  // namespace tqm::testing
