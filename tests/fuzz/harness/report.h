#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tqm::fuzz {

// A finding of a harness ends the fuzzer's run the way a crash does, so libFuzzer keeps the
// input that caused it.
inline int Report(const std::string& finding) {
    if (finding.empty())
        return 0;
    std::fprintf(stderr, "fuzz finding:\n%s\n", finding.c_str());
    std::abort();
}

}  // namespace tqm::fuzz
