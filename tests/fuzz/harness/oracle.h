#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtu/bytes.h"

// What the fuzz harnesses hold the tool's answers against, written apart from the product code
// so that a slip in one does not hide in the other.
namespace tqm::fuzz {

// CRC-16/MODBUS: the tests' reference routine (support/reference_crc.h).
std::uint16_t Crc16Modbus(const Bytes& bytes, std::size_t count);
bool CrcValid(const Bytes& frame);
Bytes WithCrc(Bytes bytes);
// "01 0A FF".
QString Hex(const Bytes& bytes);

// A value box read as a number: optional blanks, sign, digits with an optional fraction and an
// optional exponent, nothing else. nullopt for anything else; `undecided` is set when the C
// library reports the value out of range, where either answer of the tool is acceptable.
std::optional<double> BoxNumber(const QString& text, bool& undecided);
// Rounded to the nearest integer, halves to even, when it fits [min, max].
std::optional<std::int64_t> RoundedWithin(double v, std::int64_t min, std::int64_t max);

// The signed register value in tenths as the tool shows it: "25.3", "25", "-0.5".
QString TenthsShown(int tenths);

// Collects the reasons a run went wrong.
class Findings {
  public:
    void add(const std::string& what) {
        if (!text_.empty())
            text_ += "\n";
        text_ += what;
    }
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

std::string Str(const QString& s);
std::string Str(const Bytes& b);

}  // namespace tqm::fuzz
