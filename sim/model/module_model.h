#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "module/firmware_code_defaults.h"
#include "module/line_settings.h"
#include "module/registers.h"
#include "rtu/bytes.h"
#include "sim/model/ambient.h"

namespace tqm {

// One piece of what the module puts on the line.
struct Transmission {
    // Silence before the first byte: after the request was complete for the first
    // transmission of a reply (the turnaround), after the end of the previous one otherwise.
    std::uint64_t delayMs = 0;
    Bytes bytes;
    // Extra silence between two bytes of this transmission (the "slow bytes" fault).
    std::uint32_t byteGapMs = 0;
    // The settings it goes out at: a restart's echo leaves at the old ones.
    LineSettings line;
};

// Ways a module on the desk misbehaves; all off by default.
struct ModuleFaults {
    // Hears nothing and says nothing (a dead module or a broken cable): requests change
    // nothing, no reply, no auto-send.
    bool silent = false;
    // Every frame goes out with its low CRC byte inverted.
    bool badCrc = false;
    // Bytes sent straight before each frame, in the same burst.
    Bytes noiseBefore;
    // Bytes sent noiseAfterGapMs after each frame, as a burst of their own.
    Bytes noiseAfter;
    std::uint32_t noiseAfterGapMs = 200;
    // When non-zero: each frame is sent as its first splitAt bytes, then splitGapMs of
    // silence, then the rest.
    std::size_t splitAt = 0;
    std::uint32_t splitGapMs = 0;
    // Extra silence between the bytes of a frame.
    std::uint32_t slowByteGapMs = 0;
    // The sensor cannot be read: the temperature register holds -2048.
    bool sensorError = false;
    // An auto-send that falls due while the module waits to answer goes out at once, ahead of
    // the answer (a firmware whose timer does not wait for it): an unasked frame of the answer's
    // shape just before the answer.
    bool autoSendAhead = false;
    // Worn memory cells: writes to these registers are echoed as usual but not stored, so a
    // read-back shows the old value.
    std::vector<std::uint16_t> forgetWrites;
};

// What a module holds when it leaves the factory, or what a simulator is told to start with.
struct ModuleConfig {
    std::uint8_t address = 1;
    LineSettings line;  // must be a rate of the module's baud list, 8 data bits
    std::uint16_t sensorType = 0;
    std::uint16_t updateTimeS = 1;
    std::int16_t offsetTenths = 0;
    bool autoSend = false;
    std::uint16_t intervalS = 0;
    std::uint16_t protocol = 0;
    std::uint16_t ledSwitch = 1;
    std::uint16_t flashMode = 1;
    // Random ID and the temperature's drift follow from it: two modules made with the same
    // seed behave alike.
    std::uint32_t seed = 1;
    FirmwareCodes codes{kDefaultResetCode, kDefaultRestartCode};
    // Time from the end of a request to the first byte of the reply.
    std::uint32_t turnaroundMs = 5;
    // Each reply waits 0 ... this many milliseconds more, the same on every run for one seed
    // (TurnaroundJitterMs).
    std::uint32_t turnaroundJitterMs = 0;
    // When set, the sensor reads this air (error, drift, noise) instead of the random walk.
    std::optional<Ambient> ambient;
};

// The TQM8LK module: its registers and how it answers Modbus RTU requests. No I/O and no
// clock: every call is told the current time in milliseconds (any fixed origin, never going
// back), so the virtual-time world and the simulator drive it alike.
//
// Answers requests addressed to its station address and to 0 (broadcast). Function 03 reads
// 1 to 125 consecutive registers that all exist (the detection probe reads five from 0x0000,
// a 15-byte answer); function 06 writes one register and is echoed byte for byte. Reads and
// exception replies carry the module's own address. Exception replies (address, function |
// 0x80, code, CRC): 01 for any other function, 02 for a register that does not exist (or, on a
// write, is read only), 03 for a value the register does not take or a count outside 1 ... 125.
// A request that is too short, fails its CRC, has the length of neither a 03 nor a 06 request
// for those functions, or is for another station, is ignored.
//
// Writing the station address applies at once (the echo already leaves from the new one, which
// it carries anyway). Baud, parity and stop bits are stored and read back at once but take
// effect at the next restart or power-up. The restart code written to 0x0025 restarts the
// module: the echo goes out at the old settings, then the stored settings are in force, as
// after a power-up. The reset code written to 0x0109 no more than 2000 ms after power-up (or
// restart: the firmware boots the same way) sets address 1, 9600 baud, no parity, one stop bit,
// stored and in force, after the echo has gone out at the old settings; later the same write
// changes nothing and gets exception 03. Reading 0x0025 or 0x0109 gives 0.
//
// Auto-send: with the switch (0x000E) on and a non-zero interval (0x000F, seconds), the module
// sends a frame of its own every interval, counted from the write that enabled it (or the last
// restart). Protocol 1 (0x0010 = 0) sends a read reply of the temperature register,
// "AA 03 02 TH TL CRC"; protocol 2 (0x0010 = 1) sends the answer to the probe, the five
// registers from 0x0000, "AA 03 0A ... CRC", so both carry the temperature at positions 3, 4.
class ModuleModel {
  public:
    explicit ModuleModel(const ModuleConfig& config = {}, std::uint64_t powerOnMs = 0);
    ~ModuleModel();
    ModuleModel(const ModuleModel&) = default;
    ModuleModel& operator=(const ModuleModel&) = default;

    // One complete request frame, heard at nowMs (its end on the line); what goes out.
    std::vector<Transmission> Receive(const Bytes& request, std::uint64_t nowMs);
    // Auto-send due at nowMs (at most one frame; a late call does not make up for missed ones).
    std::vector<Transmission> Poll(std::uint64_t nowMs);
    // Instant of the next auto-send frame; max when none is due.
    std::uint64_t NextAutoSendAt() const { return nextAutoAt_; }
    // Switching off and on: stored line settings come into force, the reset window opens.
    void PowerCycle(std::uint64_t nowMs);

    // Settings in force on the line, and those stored for the next restart.
    const LineSettings& Line() const { return line_; }
    LineSettings StoredLine() const;
    std::uint8_t Address() const { return address_; }
    std::uint64_t PowerOnAt() const { return powerOnAt_; }
    std::uint32_t Turnaround() const { return turnaroundMs_; }
    std::uint32_t TurnaroundJitter() const { return jitterMs_; }
    // Whether the communication reset would be accepted at nowMs.
    bool ResetWindowOpen(std::uint64_t nowMs) const;

    // Register access for tests and the simulator: the value a read gives at nowMs (nullopt for
    // a register that does not exist), and a write as function 06 does it, returning 0 or the
    // exception code. A write of the restart or reset code acts as it would on the line.
    std::optional<std::uint16_t> ReadRegister(std::uint16_t reg, std::uint64_t nowMs);
    std::uint8_t WriteRegister(std::uint16_t reg, std::uint16_t value, std::uint64_t nowMs);

    ModuleFaults& Faults() { return faults_; }
    const ModuleFaults& Faults() const { return faults_; }
    // The air around it changes (a bath brought to another set-point), from nowMs on.
    void SetAmbient(const Ambient& a, std::uint64_t nowMs) {
        ambient_ = a;
        ambientFrom_ = nowMs;
    }
    const FirmwareCodes& Codes() const { return codes_; }

    // Called whenever NextAutoSendAt() may have changed other than through Poll (a write, a
    // restart, a power cycle), so a driver can re-arm its wake-up.
    void SetScheduleListener(std::function<void()> listener) { listener_.fn = std::move(listener); }
    // Called when this model is destroyed, so whatever drives it can let go of it.
    void SetDestroyListener(std::function<void()> listener) { gone_.fn = std::move(listener); }

    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t kResetWindowMs = 2000;

  private:
    enum class AfterEcho { Nothing, Restart, CommReset };
    std::uint8_t Write(std::uint16_t reg, std::uint16_t value, std::uint64_t nowMs,
                       AfterEcho& after);
    // A write the register map has let through: a value kept (v as the register holds it, the
    // baud register's low byte, tenths signed), or a firmware code acted upon.
    std::uint8_t Store(std::uint16_t reg, std::int32_t v, std::uint64_t nowMs);
    std::uint8_t TakeCode(std::uint16_t reg, std::uint16_t code, std::uint64_t nowMs,
                          AfterEcho& after);
    void ActAfterEcho(AfterEcho after, std::uint64_t nowMs);
    std::optional<Bytes> Answer(const Bytes& request, std::uint64_t nowMs, AfterEcho& after);
    Bytes ExceptionReply(std::uint8_t function, std::uint8_t code) const;
    Bytes ReadReply(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs);
    std::vector<Transmission> Shape(const Bytes& frame, std::uint64_t firstDelayMs,
                                    const LineSettings& line) const;
    void Boot(std::uint64_t nowMs);
    void RescheduleAutoSend(std::uint64_t nowMs);
    std::int16_t Temperature(std::uint64_t nowMs);
    std::int16_t AmbientReading(std::uint64_t atMs);
    std::uint32_t NextRandom();
    void Notify();

    // Stored registers.
    std::uint8_t address_;
    std::uint16_t updateTimeS_;
    std::uint16_t baudPos_;
    std::int16_t offset_;
    std::uint16_t ledSwitch_;
    std::uint16_t flashMode_;
    std::uint16_t stopReg_;
    std::uint16_t parityReg_;
    std::uint16_t autoSend_;
    std::uint16_t interval_;
    std::uint16_t protocol_;
    std::uint16_t sensorType_;
    std::uint16_t randomId_;

    LineSettings line_;
    FirmwareCodes codes_;
    std::uint32_t turnaroundMs_;
    std::uint32_t jitterMs_;
    std::uint32_t jitterSeed_;
    std::uint64_t replies_ = 0;
    ModuleFaults faults_;

    std::uint64_t powerOnAt_ = 0;
    std::uint64_t nextAutoAt_ = kNever;
    // The temperature walks a tenth up or down at each update, within 1.5 degrees of its start.
    std::int16_t rawTemp_ = 250;
    std::int16_t tempCentre_ = 250;
    std::uint64_t lastUpdateAt_ = 0;
    std::uint32_t rng_;
    std::optional<Ambient> ambient_;
    std::uint64_t ambientFrom_ = 0;

    // A listener belongs to this object: a copy of the model, or one assigned to it, brings
    // none along, and an assigned-to model keeps its own.
    struct Hook {
        Hook() = default;
        Hook(const Hook&) {}
        Hook& operator=(const Hook&) { return *this; }
        std::function<void()> fn;
    };
    Hook listener_;
    Hook gone_;
};

}  // namespace tqm
