/*
 * Exports the ABI number and a NetworkPort factory under unmangled names, for lookup at run time.
 */
#include "serial/network_module.h"

#include <type_traits>

#include "serial/network_port.h"

extern "C" {

// Default visibility keeps the name exported even where the build hides symbols by default.
__attribute__((visibility("default"))) int tqm8lk_network_abi() {
    return kNetworkModuleAbi;
}

__attribute__((visibility("default"))) tqm::NetworkLine* tqm8lk_make_network_line(
    const tqm::NetworkAddress& address, const QString& device) {
    return new tqm::NetworkPort(address, device);
}

}  // extern "C"

// The types the program casts the looked-up symbols to.
static_assert(std::is_same_v<decltype(&tqm8lk_network_abi), NetworkModuleAbiFn>);
static_assert(std::is_same_v<decltype(&tqm8lk_make_network_line), MakeNetworkLineFn>);
