#pragma once

// Network lines (NetworkPort, QtNetwork) as a module that tqm8lk-cli loads on the first
// tcp:// or mbtcp:// line it opens: every other command starts without QtNetwork and the ten
// libraries it brings (Kerberos, brotli, libproxy), about a millisecond of each start and exit.
// The window links the lines itself (LinkedNetworkLines).
//
// The module's functions, looked up by name; C++ types cross because the module and the
// program come from one build (kNetworkModuleAbi tells a module of another build).

class QString;

namespace tqm {
struct NetworkAddress;
class NetworkLine;
}  // namespace tqm

// Bumped whenever a signature below or the NetworkLine interface changes.
inline constexpr int kNetworkModuleAbi = 1;

extern "C" {
// kNetworkModuleAbi of the module's build.
using NetworkModuleAbiFn = int (*)();
// A new NetworkPort for the device, not yet open; the caller owns it.
using MakeNetworkLineFn = tqm::NetworkLine* (*)(const tqm::NetworkAddress& address,
                                                const QString& device);
}

inline constexpr const char* kNetworkModuleAbiSymbol = "tqm8lk_network_abi";
inline constexpr const char* kMakeNetworkLineSymbol = "tqm8lk_make_network_line";
// The module's file name, beside tqm8lk-cli in a build tree, in /usr/lib/<multiarch>/tqm8lk
// installed.
inline constexpr const char* kNetworkModuleFile = "tqm8lk-network.so";
