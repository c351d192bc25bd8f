#pragma once

#include <QString>
#include <cstdint>

#include "module/line_settings.h"

namespace tqm {

// A client's line settings as the master side of a pseudo-terminal shows them. The kernel
// keeps speed and stop bits, but clears the parity-enable bit and forces 8 data bits on every
// change: only the odd flag and the mark/space flag survive. Even parity therefore looks like
// none, and 7 data bits like 8.
struct PtyLine {
    std::uint32_t speed = 0;
    bool parOdd = false;
    bool markSpace = false;  // CMSPAR: mark or space parity
    bool twoStop = false;
};

// Whether a module at `module` would understand a client at `pty`: same speed and stop bits,
// and odd parity on both sides or on neither (none and even cannot be told apart).
bool PtyLineMatches(const PtyLine& pty, const LineSettings& module);

// A pty's settings as SettingsText says a line's ("9600 8O1"), its parity "N/E" when none and
// even cannot be told apart.
QString DescribePtyLine(const PtyLine& pty);

}  // namespace tqm
