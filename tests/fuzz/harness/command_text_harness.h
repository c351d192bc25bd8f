#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// Arbitrary text in every value box and in the address box, arbitrary picks in the lists, then
// a click on every button of the parameter groups, the port open.
//
// The input is split at newlines into: Slaveaddr, fhGPRSaddr, just1, zhsj, SNEDTIME, a field
// whose bytes pick the entries of bt, usart_PS, usart_stop, LEDMS, sensor_TYPE and protocol
// (a byte past the list's end picks nothing), then text typed into LEDMS and into protocol.
// Missing fields leave the control as the window starts it. The boxes and picks are set again
// before each click, as reads blank their boxes.
//
// Returns an empty text when every button did what it must: a request exactly as the numbers
// in the boxes give it (address and value rounded half to even, within their types) with its
// CRC, sent once and logged; or, when a number is not one or does not fit, nothing sent and the
// message "请输入有效数字!"; or, for a list with no pick, nothing sent and "请先选择". Otherwise
// what went wrong.
std::string RunCommandTexts(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
