#pragma once

#include "sim/model/module_model.h"

namespace tqm::testing {

// A module set up on the bench away from the factory's values (address 7, update time 3 s,
// offset -0.5, SHT30, LED on in mode 2, protocol 1), so a read that returned a default would not
// pass for the value it should show.
inline ModuleConfig DeskModule() {
    ModuleConfig c;
    c.address = 7;
    c.updateTimeS = 3;
    c.offsetTenths = -5;
    c.sensorType = 2;
    c.protocol = 1;
    c.ledSwitch = 1;
    c.flashMode = 2;
    c.seed = 42;
    return c;
}

}  // namespace tqm::testing
