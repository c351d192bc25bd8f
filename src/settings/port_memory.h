#pragma once

#include "serial/port_registry.h"
#include "settings/settings_store.h"

namespace tqm {

// The port registry's memory in the settings store, section "SystemPorts" (apart from the
// user's [Ports]): key "COMn", value the identity of the device given number n; beside it
// "COMn.place", the device's place where it has one, and "COMn.seen", the registry's count of
// changes at which the device was last there. A key that is no port number or holds nothing is
// ignored; a number with only its "COMn" key (as older runs wrote them) loads with no place and
// as gone longest.
PortRegistry::Memory RememberedPortsIn(SettingsStore& store);

}  // namespace tqm
