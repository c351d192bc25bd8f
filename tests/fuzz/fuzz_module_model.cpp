// The simulated module fed arbitrary requests, polls and power cycles.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness/module_model_harness.h"
#include "tests/fuzz/harness/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tqm::fuzz::Report(tqm::fuzz::RunModuleModel(data, size));
}
