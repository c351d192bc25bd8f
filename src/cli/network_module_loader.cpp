/*
 * Makes network lines through a module opened with the first line asked for, so a run that uses
 * none never loads it. The maker handed out keeps the load's result and answers each later call
 * from it.
 */
#include "cli/network_module_loader.h"

#include <dlfcn.h>

#include <memory>
#include <optional>

#include "cli/program_module.h"
#include "serial/network_module.h"

namespace tqm {

namespace {

struct LoadedNetworkModule {
    // Null exactly when the load failed; `error` then says why.
    MakeNetworkLineFn make = nullptr;
    QString error;
};

LoadedNetworkModule LoadNetworkModule() {
    LoadedNetworkModule loaded;
    const ProgramModule m = OpenProgramModule(kNetworkModuleFile);
    if (m.handle == nullptr) {
        loaded.error = m.found ? m.error
                               : QStringLiteral("network lines need %1, which is missing (%2)")
                                     .arg(QString::fromLatin1(kNetworkModuleFile), m.error);
        return loaded;
    }
    const auto abi =
        reinterpret_cast<NetworkModuleAbiFn>(::dlsym(m.handle, kNetworkModuleAbiSymbol));
    const auto make =
        reinterpret_cast<MakeNetworkLineFn>(::dlsym(m.handle, kMakeNetworkLineSymbol));
    // The order matters: `abi` is called only once known non-null, and `make` is handed on only
    // after the numbers agree, since the casts above check no signature.
    if (abi == nullptr || abi() != kNetworkModuleAbi || make == nullptr) {
        loaded.error = QStringLiteral("%1 is of another build").arg(m.path);
        return loaded;
    }
    // Kept loaded for the rest of the run: the lines it makes live in it.
    loaded.make = make;
    return loaded;
}

}  // namespace

NetworkLineMaker NetworkModuleLines() {
    // Shared, so copies of the lambda use one load result.
    auto module = std::make_shared<std::optional<LoadedNetworkModule>>();
    return [module](const NetworkAddress& address, const QString& device,
                    QString& why) -> std::unique_ptr<NetworkLine> {
        // A failure is kept too: later calls repeat its reason without trying again.
        if (!*module)
            *module = LoadNetworkModule();
        if ((*module)->make == nullptr) {
            why = (*module)->error;
            return nullptr;
        }
        return std::unique_ptr<NetworkLine>((*module)->make(address, device));
    };
}

}  // namespace tqm
