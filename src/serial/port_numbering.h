#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace tqm {

// Outside Windows the tool still speaks of ports by number (COM1 ... COM100). Explicit entries
// keep their numbers; the system's ports fill the free numbers from 1, USB adapters first so that
// a plugged-in adapter lands within the few ports that detection scans.

// USB adapters (ttyUSB*, ttyACM*) first, on-board ttyS* last, other devices between; within a
// group by name, with the trailing numbers compared as numbers (ttyUSB2 before ttyUSB10).
QStringList OrderSystemPorts(QStringList devices);

// The explicit entries as they are, then each system device not already named explicitly at
// the lowest free number from 1.
QMap<int, QString> AssignPortNumbers(const QMap<int, QString>& explicitPorts,
                                     const QStringList& orderedSystemPorts);

// "COM3" -> 3; 0 for anything else. The key form of the settings section "Ports".
int PortNumberOfKey(const QString& key);

}  // namespace tqm
