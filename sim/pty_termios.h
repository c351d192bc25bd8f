#pragma once

#include "sim/model/pty_line.h"

namespace tqm {

// Reads the client's settings through the master side (TCGETS2, so that rates without a
// B-constant such as 7200 show as they are). False when the ioctl fails.
bool ReadPtyLine(int masterFd, PtyLine& out);

}  // namespace tqm
