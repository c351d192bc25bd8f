#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// The command line's own inputs: arbitrary arguments (names, values, options) given to
// tqm8lk-cli, which runs them against a simulated module on COM1 in virtual time (stopped as if
// interrupted after two virtual minutes).
//
// The input is split at newlines into the arguments; the first is the command.
//
// Returns an empty text when the run ended the way every run must: an exit code of 0 ... 4;
// on failure, the last line on stderr saying why ("tqm8lk-cli: ..."); for a bad command line
// (code 2), nothing sent to the module; with --json and success, output that parses as JSON.
// Otherwise what went wrong.
std::string RunCliArgs(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
