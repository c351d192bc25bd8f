#pragma once

#include <QDateTime>
#include <QString>

namespace tqm {

// A time as the tool writes it wherever it keeps or prints one with its zone (records, their
// CSV and JSON lines, provision rows, profiles, the trend's CSV): ISO 8601 with milliseconds and
// the UTC offset it was taken with, written out even when it is zero
// ("2026-12-14T21:05:11.204+01:00", "2026-01-02T03:04:05.006+00:00"); empty for an invalid
// time. Readers take this form and the one with "Z" alike (Qt::ISODateWithMs).
QString IsoTime(const QDateTime& time);

}  // namespace tqm
