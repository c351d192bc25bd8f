// Command texts, hex byte texts and baud lists from arbitrary text.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness/hex_text_harness.h"
#include "tests/fuzz/harness/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tqm::fuzz::Report(tqm::fuzz::RunHexText(data, size));
}
