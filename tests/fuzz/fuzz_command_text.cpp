// Arbitrary text in the value boxes and the address box, every button clicked.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness/command_text_harness.h"
#include "tests/fuzz/harness/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tqm::fuzz::Report(tqm::fuzz::RunCommandTexts(data, size));
}
