#include "records/iso_time.h"

#include <cstdlib>

namespace tqm {

QString IsoTime(const QDateTime& time) {
    if (!time.isValid())
        return {};
    // Qt writes a zero offset as "Z": the offset is written here instead.
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toUTC().addSecs(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace tqm
