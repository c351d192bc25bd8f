#pragma once

#include "serial/network_line.h"

namespace tqm {

// The network lines of tqm8lk-cli: a maker that loads the network module (network_module.h) the
// first time it is asked for a line, so that only a command on a tcp:// or mbtcp:// line loads
// QtNetwork. When the module is missing or of another build, each line it is asked for is null
// with the reason.
NetworkLineMaker NetworkModuleLines();

}  // namespace tqm
