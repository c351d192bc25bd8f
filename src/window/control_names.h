// The names of the main window's controls that the logic refers to by name. The control tables
// (frm_main_controls.cpp and the group tables) define each control once under its literal name;
// code elsewhere uses these constants so that a name is written in one place.
#pragma once

#include <QString>

namespace tqm::names {

// Port panel.
inline const QString kComboPort = QStringLiteral("ComboPort");
inline const QString kCombt = QStringLiteral("Combt");
inline const QString kStopBit = QStringLiteral("StopBit");
inline const QString kParity = QStringLiteral("Parity");
inline const QString kCmdOpenPort = QStringLiteral("cmdOpenPort");
inline const QString kCmdClosePort = QStringLiteral("cmdClosePort");
// The detection button.
inline const QString kCommand1 = QStringLiteral("Command1");

// Monitor box and its clear button.
inline const QString kTxtMonitor = QStringLiteral("txtMonitor");
inline const QString kCommand23 = QStringLiteral("Command23");

// Parameter groups: the station address the requests go to, the address read back, the
// module's baud list, the temperature and its read button, the offset box.
inline const QString kSlaveaddr = QStringLiteral("Slaveaddr");
inline const QString kFhGPRSaddr = QStringLiteral("fhGPRSaddr");
inline const QString kBt = QStringLiteral("bt");
inline const QString kCH1 = QStringLiteral("CH1");
inline const QString kCommand8 = QStringLiteral("Command8");
inline const QString kJust1 = QStringLiteral("just1");
// The module's random id box, which the status line names the module by.
inline const QString kRandomIdBox = QStringLiteral("random_ID");

}  // namespace tqm::names
