// Arbitrary bytes arriving at the main window for every request kind.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness/reply_path_harness.h"
#include "tests/fuzz/harness/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tqm::fuzz::Report(tqm::fuzz::RunReplyPath(data, size));
}
