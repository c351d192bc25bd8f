// Arbitrary arguments to tqm8lk-cli against a simulated module.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness/cli_args_harness.h"
#include "tests/fuzz/harness/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tqm::fuzz::Report(tqm::fuzz::RunCliArgs(data, size));
}
