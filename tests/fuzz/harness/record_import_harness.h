#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// Arbitrary bytes as a JSON-lines file given to the records' import.
//
// Returns an empty text when: the file is refused as a whole with "line N: …" naming a line of
// it, or every record read writes out and reads back to the same JSON, and an import into an
// empty store keeps each id once, as its first record had it. Otherwise what went wrong.
std::string RunRecordImport(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
