#pragma once

#include <QString>
#include <optional>

namespace tqm {

// The latency timer of a USB serial adapter (FTDI and the like): the chip holds received bytes
// until the timer runs out (16 ms by default) or its buffer fills, so every answer may reach us
// that much late. Linux shows it in sysfs as bus/usb-serial/devices/<tty>/latency_timer.
//
// The value in milliseconds for the device at `devicePath` (a /dev name, or a link to one such
// as /dev/serial/by-id/...), read under `sysfsRoot`; nullopt where the device has none (an
// on-board port, a pseudo-terminal, an adapter whose driver has no such timer). Only read:
// lowering it is the administrator's choice (a udev rule), never the tool's.
std::optional<int> AdapterLatencyMs(const QString& devicePath,
                                    const QString& sysfsRoot = QStringLiteral("/sys"));

}  // namespace tqm
