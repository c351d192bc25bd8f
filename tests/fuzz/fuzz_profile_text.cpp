// Arbitrary text read as a profile file.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness/profile_text_harness.h"
#include "tests/fuzz/harness/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tqm::fuzz::Report(tqm::fuzz::RunProfileText(data, size));
}
