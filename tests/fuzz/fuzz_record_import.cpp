// Arbitrary JSON lines given to the records' import.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness/record_import_harness.h"
#include "tests/fuzz/harness/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tqm::fuzz::Report(tqm::fuzz::RunRecordImport(data, size));
}
