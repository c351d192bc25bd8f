#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace tqm {

// How a register's value reads as a value a person or a script understands.
enum class Conversion {
    Whole,   // unsigned whole number, 0 ... 65535
    Tenths,  // signed tenths (temperature, offset): -15 is -1.5
    List,    // position in the register's list of entries
    Code,    // a firmware code (restart, communication reset): acts, holds no value
};

// When a written value is in force.
enum class Effect {
    AtOnce,
    AtRestart,  // stored at once, read back at once, used on the line after a restart
};

// One holding register of the module.
struct RegisterInfo {
    std::uint16_t address;
    // The name scripts use, lower case with hyphens ("update-time").
    const char* name;
    // Unit of the value as shown, "" for none.
    const char* unit;
    Conversion conversion;
    // List registers: the entries by position as the window's list shows them, and the same
    // entries as the command line reads and writes them. "" in `entries` marks a position
    // that holds no entry.
    std::vector<const char*> windowEntries;
    std::vector<const char*> entries;
    bool readOnly;
    Effect effect;
    // The register values a write may carry (after the conversion); positions of a list outside
    // these bounds, or listed in `refused`, the module refuses.
    std::int32_t min;
    std::int32_t max;
    std::vector<std::uint16_t> refused;

    bool IsValue() const { return conversion != Conversion::Code; }
    // Whether a write of the register value v is one the module takes.
    bool Accepts(std::int32_t v) const;
};

// Every register of the module, values first in the order they are read by default
// (temperature, offset, update time, interval, station address, baud rate, parity, stop bits,
// LED mode, sensor type, LED switch, auto-send switch, protocol, ID), then the two codes.
const std::vector<RegisterInfo>& RegisterMap();
// nullptr when the module has no such register.
const RegisterInfo* FindRegister(std::uint16_t address);
// By name; case, spaces and underscores in place of hyphens do not matter ("Update time").
const RegisterInfo* FindRegister(const QString& name);
// The entry a register address must have; for the tables that name a register by its
// constant (aborts on a register the map lacks: a programming error found by every test).
const RegisterInfo& RegisterAt(std::uint16_t address);

}  // namespace tqm
