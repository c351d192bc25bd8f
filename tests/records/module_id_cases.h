#pragma once

// The forms a user may type for one module's id, 31169 = 0x79C1, and texts that are no id:
// shared by the store's, the command line's and the records window's tests.
namespace tqm::test {

inline constexpr int kTypedModule = 31169;

inline constexpr const char* kModuleIdForms[] = {
    "31169",      "031169", "  31169 ", "0x79C1", "0x79c1", "0X079C1",
    "0x000079c1", "79C1h",  "79c1H",    "079C1h", "79C1",   "79c1",
};

inline constexpr const char* kNoModuleIds[] = {
    "0x", "h", "79G1", "65536", "-1", "0x10000", "31169 1", "0x79C1h", "七",
};

}  // namespace tqm::test
