/*
 * Compares and describes a client's line settings as seen through a pseudo-terminal; mark or space
 * parity matches no module.
 */
#include "sim/model/pty_line.h"

namespace tqm {

bool PtyLineMatches(const PtyLine& pty, const LineSettings& module) {
    if (pty.markSpace)
        return false;
    // An even-parity module gives false here, as one without parity does, so both match a clear
    // odd flag.
    const bool moduleOdd = module.parity == ModuleParity::Odd;
    return static_cast<std::int64_t>(pty.speed) == module.baud &&
           pty.twoStop == (module.stopBits == 2) && pty.parOdd == moduleOdd;
}

QString DescribePtyLine(const PtyLine& pty) {
    const QString parity = pty.markSpace ? QStringLiteral("M/S")
                           : pty.parOdd  ? QStringLiteral("O")
                                         : QStringLiteral("N/E");
    return QStringLiteral("%1 8%2%3").arg(pty.speed).arg(parity).arg(pty.twoStop ? 2 : 1);
}

}  // namespace tqm
