// termios2 lives in the kernel's headers, which clash with glibc's <termios.h>: keep this
// file free of it.
#include "sim/pty_termios.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tqm {

bool ReadPtyLine(int masterFd, PtyLine& out) {
    struct termios2 t {};
    if (ioctl(masterFd, TCGETS2, &t) != 0)
        return false;
    out.speed = t.c_ospeed;
    out.parOdd = (t.c_cflag & PARODD) != 0;
    out.markSpace = (t.c_cflag & CMSPAR) != 0;
    out.twoStop = (t.c_cflag & CSTOPB) != 0;
    return true;
}

}  // namespace tqm
