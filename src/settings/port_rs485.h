#pragma once

#include "settings/settings_store.h"

namespace tqm {

// Whether a port drives an RS-485 line's direction itself (QtSerialBackend::setRs485): section
// "RS485", key "COMn", value 1 (or true, on, yes). Off where not set: most adapters switch by
// themselves, and RTS raised by a port that need not would keep some adapters transmitting.
bool Rs485ForPort(const SettingsStore& settings, int port);
void SetRs485ForPort(SettingsStore& settings, int port, bool on);

}  // namespace tqm
