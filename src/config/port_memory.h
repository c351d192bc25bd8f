#pragma once

#include "config/settings_store.h"
#include "serial/port_registry.h"

namespace tqm {

// The port registry's memory in the settings store, section "SystemPorts" (apart from the
// user's [Ports]): key "COMn", value the identity of the device given number n. A key that is
// no port number or holds nothing is ignored.
PortRegistry::Memory RememberedPortsIn(SettingsStore& store);

}  // namespace tqm
