#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace tqm {

// The rates the serial back-end knows, by baud code (the code equals the position).
struct BaudEntry {
    QString text;
    std::int16_t code = 0;
};

constexpr int kBaudTableSize = 20;

// Module "Global": fills the table once.
void InitPCommTables();
const std::array<BaudEntry, kBaudTableSize>& BaudTable();
// Code of the first entry whose text equals rate; -1 when there is none (43000, 56000).
std::int32_t GetBaudCode(std::int32_t rate);
// Rate of a baud code, 0 for a code outside the table.
std::int32_t BaudRateOfCode(int code);

}  // namespace tqm
