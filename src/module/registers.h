#pragma once

#include <cstdint>

namespace tqm {

// Holding registers of the TQM8LK module.
namespace reg {
constexpr std::uint16_t kTemperature = 0x0000;  // signed tenths of a degree, offset included
constexpr std::uint16_t kAddress = 0x0001;      // station address, 1 ... 247
constexpr std::uint16_t kUpdateTime = 0x0002;   // seconds between temperature updates
constexpr std::uint16_t kBaud = 0x0003;         // position in the module's baud list
constexpr std::uint16_t kOffset = 0x0004;       // signed tenths, -128 ... 127
constexpr std::uint16_t kLedSwitch = 0x0006;    // 0 off, 1 on
constexpr std::uint16_t kFlashMode = 0x0007;    // 0 off, 1 any data, 2 correct data only
constexpr std::uint16_t kStopBits = 0x0008;     // 0 one, 1 two
constexpr std::uint16_t kParity = 0x0009;       // 0 none, 1 odd, 2 even
constexpr std::uint16_t kAutoSend = 0x000E;     // 0 off, 1 on
constexpr std::uint16_t kInterval = 0x000F;     // auto-send interval in seconds, 0 off
constexpr std::uint16_t kProtocol = 0x0010;     // auto-send protocol: 0 protocol 1, 1 protocol 2
constexpr std::uint16_t kSensorType = 0x0011;   // 0 DS18B20, 1 SHT20, 2 SHT30, 3 SHT40
constexpr std::uint16_t kRandomId = 0x0021;     // fixed per module, read only
constexpr std::uint16_t kRestart = 0x0025;      // the restart code restarts the module
constexpr std::uint16_t kCommReset = 0x0109;    // the reset code, within 2 s of power-up
}  // namespace reg

// Modbus exception codes the module answers with.
namespace exc {
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;
}  // namespace exc

// The temperature register's value when the sensor cannot be read.
constexpr std::int16_t kSensorErrorValue = -2048;

// What the registers take on a write.
constexpr std::uint16_t kMinAddress = 1;
constexpr std::uint16_t kMaxAddress = 247;  // 248 ... 255 are reserved on a Modbus line
constexpr std::int16_t kMinOffset = -128;   // -12.8 degrees
constexpr std::int16_t kMaxOffset = 127;    // 12.7 degrees

// What the communication reset restores: address 1, 9600 baud (position 5), no parity, one
// stop bit.
constexpr std::uint8_t kFactoryAddress = 1;
constexpr std::uint16_t kFactoryBaudPos = 5;

}  // namespace tqm
