#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// A profile file's text, as `diff`, `provision --profile` and the window's 载入配置… read it.
//
// Returns an empty text when the reader kept its promise: a profile or at least one reason, never
// both; every setting of a profile a writable register of the map, once, with a value the module
// takes; and the profile written out again reads back to the same settings. Otherwise what went
// wrong.
std::string RunProfileText(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
