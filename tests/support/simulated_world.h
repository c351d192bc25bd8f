#pragma once

#include "support/simulated_ports.h"
#include "support/virtual_seams.h"
#include "window/platform.h"

namespace tqm::testing {

// The main window's whole platform in virtual time over simulated ports, which start with no
// port present: a test, benchmark or fuzz harness adds the ports and modules its desk needs.
// Derive a world from it, or hold one.
struct SimulatedWorld : VirtualSeams {
    SimulatedPorts ports{sched};
    Platform platform = on(ports);
};

}  // namespace tqm::testing
