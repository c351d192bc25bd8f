/*
 * Plays the slave side of a Modbus RTU temperature module against a clock the caller supplies. A
 * request enters through Receive, is checked and carried out by Answer, and leaves through Shape
 * as timed transmissions; Poll sends the module's own frames by the same ReadReply and Shape.
 * Register writes share one path, whether they come from the line or from WriteRegister, and a
 * restart or communication reset is handed back as an AfterEcho value so that the caller applies
 * it once the reply is settled. Temperature is brought up to date lazily when it is read, drawing
 * on one random state, so the values seen depend on the sequence of calls as well as on the seed.
 */
#include "sim/model/module_model.h"

#include <algorithm>
#include <cmath>

#include "module/register_map.h"
#include "rtu/frame_helpers.h"
#include "sim/model/line_model.h"

namespace tqm {

namespace {

// The reply's byte count is a single byte: 125 registers make 250 data bytes, which still fits.
constexpr std::uint16_t kMaxReadCount = 125;
constexpr std::int16_t kDrift = 15;
// A gap between two calls of many hours does not need every step walked: the walk forgets
// its start long before this many steps.
constexpr std::uint64_t kMaxWalkSteps = 1000;

bool Exists(std::uint16_t r) {
    return FindRegister(r) != nullptr;
}

// The CRC is taken before either byte is appended, and goes out low byte first. The badCrc fault
// in Shape relies on that order to find the low byte.
void AppendCrc(Bytes& frame) {
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(frame, static_cast<std::int16_t>(frame.size()), lo, hi);
    frame.push_back(lo);
    frame.push_back(hi);
}

// Every step can be undone (shifted xor, odd multiplier), so different inputs never collide, but 0
// maps to 0. That is why the generator's seed gets its lowest bit forced on in the constructor.
std::uint32_t Mix(std::uint32_t x) {
    // A short avalanche so that neighbouring seeds give unrelated IDs.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

// Configuration values out of range are replaced, not refused: an address of 0 becomes the factory
// address, while an offset beyond its limits is clamped to the nearer one. An update time of 0
// becomes 1 because Temperature divides by that period.
ModuleModel::ModuleModel(const ModuleConfig& c, std::uint64_t powerOnMs)
    : address_(c.address >= 1 && c.address <= kMaxAddress ? c.address : kFactoryAddress),
      updateTimeS_(c.updateTimeS == 0 ? 1 : c.updateTimeS),
      baudPos_(ModuleBaudPositionOf(c.line.baud).value_or(kFactoryBaudPos)),
      offset_(std::clamp<std::int16_t>(c.offsetTenths, kMinOffset, kMaxOffset)),
      ledSwitch_(c.ledSwitch > 1 ? 1 : c.ledSwitch),
      flashMode_(c.flashMode > 2 ? 1 : c.flashMode),
      stopReg_(c.line.stopBits == 2 ? 1 : 0),
      parityReg_(static_cast<std::uint16_t>(c.line.parity) > 2
                     ? 0
                     : static_cast<std::uint16_t>(c.line.parity)),
      autoSend_(c.autoSend ? 1 : 0),
      interval_(c.intervalS),
      protocol_(c.protocol > 1 ? 0 : c.protocol),
      sensorType_(c.sensorType > 3 ? 0 : c.sensorType),
      randomId_(static_cast<std::uint16_t>(Mix(c.seed * 2654435761U + 0x9E37U))),
      codes_(c.codes),
      turnaroundMs_(c.turnaroundMs),
      jitterMs_(c.turnaroundJitterMs),
      jitterSeed_(c.seed),
      rng_(Mix(c.seed) | 1U),
      ambient_(c.ambient),
      ambientFrom_(powerOnMs) {
    // The module starts within half a degree of 25.0 degrees.
    tempCentre_ =
        static_cast<std::int16_t>(250 + static_cast<int>(Mix(c.seed ^ 0x5bd1e995U) % 11) - 5);
    // The first value exists before any update is due. With an ambient set it is a real reading at
    // zero drift, which uses up one random number; otherwise the walk starts at its centre.
    rawTemp_ = ambient_ ? AmbientReading(powerOnMs) : tempCentre_;
    Boot(powerOnMs);
}

// The listener runs while the members are still intact. Copies carry no listener, so destroying a
// temporary copy tells nobody.
ModuleModel::~ModuleModel() {
    if (gone_.fn)
        gone_.fn();
}

LineSettings ModuleModel::StoredLine() const {
    // The registers take no value outside the module's lists, so the fall-back is never met.
    return LineAfterWrite(LineSettings{}, baudPos_, parityReg_, stopReg_).value_or(LineSettings{});
}

// Stored registers and the last temperature survive a boot; the line settings, reset window,
// update grid and auto-send countdown start afresh. It does not notify, so callers that can have a
// listener must do so.
void ModuleModel::Boot(std::uint64_t nowMs) {
    powerOnAt_ = nowMs;
    line_ = StoredLine();
    lastUpdateAt_ = nowMs;
    RescheduleAutoSend(nowMs);
}

void ModuleModel::PowerCycle(std::uint64_t nowMs) {
    Boot(nowMs);
    Notify();
}

// The first test keeps the unsigned subtraction from wrapping. The limit is inclusive: after a
// boot at 5000 the window is open at 7000 and shut at 7001.
bool ModuleModel::ResetWindowOpen(std::uint64_t nowMs) const {
    return nowMs >= powerOnAt_ && nowMs - powerOnAt_ <= kResetWindowMs;
}

// The countdown starts over with a full interval: 10 s set at 3000 gives 13000. Writing the same
// value again therefore also postpones the next frame.
void ModuleModel::RescheduleAutoSend(std::uint64_t nowMs) {
    nextAutoAt_ = (autoSend_ == 1 && interval_ > 0)
                      ? nowMs + static_cast<std::uint64_t>(interval_) * 1000
                      : kNever;
}

void ModuleModel::Notify() {
    if (listener_.fn)
        listener_.fn();
}

std::uint32_t ModuleModel::NextRandom() {
    // xorshift32: deterministic per seed, never reaches 0 from a non-zero start.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

// Needs ambient_ to be set.
std::int16_t ModuleModel::AmbientReading(std::uint64_t atMs) {
    const Ambient& a = *ambient_;
    // A noise of 5 gives a span of 11, so the remainder 0 ... 10 becomes -5 ... 5. With no noise
    // the span is 1 and the result 0, yet a random number is still drawn.
    const int span = 2 * a.noiseTenths + 1;
    const int noise = static_cast<int>(NextRandom() % static_cast<std::uint32_t>(span)) -
                      static_cast<int>(a.noiseTenths);
    // An update instant can lie before the air was last changed: updates every 1000 ms, air set at
    // 5500, read at 5600 gives an update dated 5000. The min makes the elapsed time 0 there
    // instead of letting it wrap.
    const double measured =
        std::nearbyint(a.TrueTenths(atMs - std::min(atMs, ambientFrom_))) + a.sensorErrorTenths;
    return static_cast<std::int16_t>(std::clamp(measured + noise, -2000.0, 2000.0));
}

// Advances by whole update periods and keeps the remainder: with a 2000 ms period, last update at
// 1000 and a call at 6500, two steps are taken and the last update becomes 5000. Further reads
// before 7000 return the same raw value.
std::int16_t ModuleModel::Temperature(std::uint64_t nowMs) {
    const std::uint64_t period = static_cast<std::uint64_t>(updateTimeS_) * 1000;
    if (nowMs > lastUpdateAt_) {
        const std::uint64_t steps = (nowMs - lastUpdateAt_) / period;
        lastUpdateAt_ += steps * period;
        if (ambient_ && steps > 0) {
            // One reading stands for all the updates missed, dated at the latest update instant
            // rather than at the call.
            rawTemp_ = AmbientReading(lastUpdateAt_);
        } else {
            // Also reached with an ambient set but no update due; the loop then runs zero times
            // and the last reading stands.
            for (std::uint64_t i = 0; i < std::min(steps, kMaxWalkSteps); ++i) {
                const int step = static_cast<int>(NextRandom() % 3) - 1;
                rawTemp_ = static_cast<std::int16_t>(
                    std::clamp(rawTemp_ + step, tempCentre_ - kDrift, tempCentre_ + kDrift));
            }
        }
    }
    // Tested after the update, so the temperature keeps moving behind the fault and is current
    // when the fault is lifted.
    if (faults_.sensorError)
        return kSensorErrorValue;
    // The offset is added on reading and not kept in rawTemp_, so a new offset shows at once,
    // without waiting for an update.
    return static_cast<std::int16_t>(rawTemp_ + offset_);
}

std::optional<std::uint16_t> ModuleModel::ReadRegister(std::uint16_t r, std::uint64_t nowMs) {
    switch (r) {
        case reg::kTemperature:
            // Negative tenths travel as two's complement: -15 reads as 0xFFF1.
            return static_cast<std::uint16_t>(Temperature(nowMs));
        case reg::kAddress:
            return address_;
        case reg::kUpdateTime:
            return updateTimeS_;
        case reg::kBaud:
            return baudPos_;
        case reg::kOffset:
            return static_cast<std::uint16_t>(offset_);
        case reg::kLedSwitch:
            return ledSwitch_;
        case reg::kFlashMode:
            return flashMode_;
        case reg::kStopBits:
            return stopReg_;
        case reg::kParity:
            return parityReg_;
        case reg::kAutoSend:
            return autoSend_;
        case reg::kInterval:
            return interval_;
        case reg::kProtocol:
            return protocol_;
        case reg::kSensorType:
            return sensorType_;
        case reg::kRandomId:
            return randomId_;
        case reg::kRestart:
        case reg::kCommReset:
            return 0;
        default:
            return std::nullopt;
    }
}

// There is no echo to wait for here, so a restart or reset acts immediately. The silent fault is
// not consulted, and the listener is called even when the write was refused.
std::uint8_t ModuleModel::WriteRegister(std::uint16_t r, std::uint16_t value, std::uint64_t nowMs) {
    AfterEcho after = AfterEcho::Nothing;
    const std::uint8_t code = Write(r, value, nowMs, after);
    ActAfterEcho(after, nowMs);
    Notify();
    return code;
}

// A restart goes through the whole boot. A communication reset changes just the settings in force,
// so it neither reopens the reset window nor moves the auto-send countdown.
void ModuleModel::ActAfterEcho(AfterEcho after, std::uint64_t nowMs) {
    if (after == AfterEcho::Restart) {
        Boot(nowMs);
    } else if (after == AfterEcho::CommReset) {
        line_ = StoredLine();
    }
}

std::uint8_t ModuleModel::Write(std::uint16_t r, std::uint16_t value, std::uint64_t nowMs,
                                AfterEcho& after) {
    // The register map says which registers exist, which are read only and what a write may
    // carry; the codes are checked below against this module's firmware codes.
    const RegisterInfo* info = FindRegister(r);
    if (info == nullptr || info->readOnly)
        return exc::kIllegalAddress;
    // The firmware looks at the baud register's low byte only; tenths are signed.
    std::int32_t v = value;
    // A write of 0x0103 to the baud register is thus judged and stored as 3, and 0xFFF1 to a
    // register in tenths as -15.
    if (r == reg::kBaud)
        v = value & 0xFF;
    else if (info->conversion == Conversion::Tenths)
        v = static_cast<std::int16_t>(value);
    if (info->IsValue() && !info->Accepts(v))
        return exc::kIllegalValue;
    // Placed after the checks, so a bad value still gets its exception, and before the codes, so a
    // listed restart register is echoed without restarting.
    if (std::find(faults_.forgetWrites.begin(), faults_.forgetWrites.end(), r) !=
        faults_.forgetWrites.end())
        return 0;
    if (r == reg::kRestart || r == reg::kCommReset)
        return TakeCode(r, value, nowMs, after);
    return Store(r, v, nowMs);
}

std::uint8_t ModuleModel::Store(std::uint16_t r, std::int32_t v, std::uint64_t nowMs) {
    const auto value = static_cast<std::uint16_t>(v);
    switch (r) {
        case reg::kAddress:
            address_ = static_cast<std::uint8_t>(v);
            return 0;
        case reg::kUpdateTime:
            Temperature(nowMs);  // the walk so far keeps the old period
            updateTimeS_ = value;
            // The new period counts from the write: last update at 4000, write at 4600 with 5 s
            // puts the next update at 9600.
            lastUpdateAt_ = std::max(lastUpdateAt_, nowMs);
            return 0;
        case reg::kBaud:
            baudPos_ = value;
            return 0;
        case reg::kOffset:
            offset_ = static_cast<std::int16_t>(v);
            return 0;
        case reg::kLedSwitch:
            ledSwitch_ = value;
            return 0;
        case reg::kFlashMode:
            flashMode_ = value;
            return 0;
        case reg::kStopBits:
            stopReg_ = value;
            return 0;
        case reg::kParity:
            parityReg_ = value;
            return 0;
        case reg::kAutoSend:
            autoSend_ = value;
            RescheduleAutoSend(nowMs);
            return 0;
        case reg::kInterval:
            interval_ = value;
            RescheduleAutoSend(nowMs);
            return 0;
        case reg::kProtocol:
            protocol_ = value;
            return 0;
        case reg::kSensorType:
            sensorType_ = value;
            return 0;
        default:
            return exc::kIllegalAddress;
    }
}

// A refused code changes nothing, and a late reset gets the same exception as a wrong code. An
// accepted reset rewrites the stored address and line registers here, but line_ stays as it is
// until ActAfterEcho.
std::uint8_t ModuleModel::TakeCode(std::uint16_t r, std::uint16_t code, std::uint64_t nowMs,
                                   AfterEcho& after) {
    if (r == reg::kRestart) {
        if (code != codes_.restartCode)
            return exc::kIllegalValue;
        after = AfterEcho::Restart;
        return 0;
    }
    if (code != codes_.resetCode || !ResetWindowOpen(nowMs))
        return exc::kIllegalValue;
    address_ = kFactoryAddress;
    baudPos_ = kFactoryBaudPos;
    parityReg_ = 0;
    stopReg_ = 0;
    after = AfterEcho::CommReset;
    return 0;
}

Bytes ModuleModel::ExceptionReply(std::uint8_t function, std::uint8_t code) const {
    Bytes f{address_, static_cast<std::uint8_t>(function | 0x80), code};
    AppendCrc(f);
    return f;
}

Bytes ModuleModel::ReadReply(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs) {
    Bytes f{address_, 0x03, static_cast<std::uint8_t>(count * 2)};
    for (std::uint16_t i = 0; i < count; ++i) {
        // Poll comes here without the existence check Answer makes; a register with no value would
        // read as 0.
        const std::uint16_t v =
            ReadRegister(static_cast<std::uint16_t>(start + i), nowMs).value_or(0);
        f.push_back(static_cast<std::uint8_t>(v >> 8));
        f.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    AppendCrc(f);
    return f;
}

std::optional<Bytes> ModuleModel::Answer(const Bytes& q, std::uint64_t nowMs, AfterEcho& after) {
    // 256 bytes is the longest frame a Modbus RTU line carries.
    if (q.size() < 4 || q.size() > 256 || !CheckCRC(q, static_cast<std::int16_t>(q.size())))
        return std::nullopt;
    if (q[0] != 0 && q[0] != address_)
        return std::nullopt;
    const std::uint8_t fn = q[1];
    // Comes before the length test, so an unknown function is answered with an exception whatever
    // its length.
    if (fn != 0x03 && fn != 0x06)
        return ExceptionReply(fn, exc::kIllegalFunction);
    if (q.size() != 8)
        return std::nullopt;
    const auto r = static_cast<std::uint16_t>(q[2] << 8 | q[3]);
    const auto v = static_cast<std::uint16_t>(q[4] << 8 | q[5]);
    if (fn == 0x03) {
        if (v < 1 || v > kMaxReadCount)
            return ExceptionReply(fn, exc::kIllegalValue);
        for (std::uint32_t i = 0; i < v; ++i) {
            // The sum is 32 bits wide, so three registers from 0xFFFE are refused instead of
            // wrapping round to 0x0000. The whole range is checked before the first read, and a
            // refused request leaves the temperature untouched.
            if (r + i > 0xFFFF || !Exists(static_cast<std::uint16_t>(r + i)))
                return ExceptionReply(fn, exc::kIllegalAddress);
        }
        return ReadReply(r, v, nowMs);
    }
    const std::uint8_t code = Write(r, v, nowMs, after);
    if (code != 0)
        return ExceptionReply(fn, code);
    return q;
}

std::vector<Transmission> ModuleModel::Receive(const Bytes& request, std::uint64_t nowMs) {
    if (faults_.silent)
        return {};
    // Copied because ActAfterEcho may replace line_ before the reply is shaped.
    const LineSettings before = line_;
    const std::uint64_t nextBefore = nextAutoAt_;
    AfterEcho after = AfterEcho::Nothing;
    const std::optional<Bytes> reply = Answer(request, nowMs, after);
    if (!reply)
        return {};
    // The echo leaves at the settings the request came in at; what the write set up follows.
    ActAfterEcho(after, nowMs);
    if (nextAutoAt_ != nextBefore)
        Notify();
    // The reply number advances for answered requests alone, so ignored ones do not shift the
    // jitter of later replies.
    const std::uint32_t turnaround =
        turnaroundMs_ + TurnaroundJitterMs(jitterSeed_, replies_++, jitterMs_);
    if (faults_.autoSendAhead && nextAutoAt_ != kNever && nextAutoAt_ <= nowMs + turnaround) {
        const std::uint64_t dueInMs = nextAutoAt_ > nowMs ? nextAutoAt_ - nowMs : 0;
        // Poll is told the due instant, which may still lie ahead, because it sends nothing before
        // that time.
        std::vector<Transmission> out = Poll(std::max(nowMs, nextAutoAt_));
        if (!out.empty()) {
            out.front().delayMs = dueInMs;
            std::uint64_t usedMs = dueInMs;
            // The answer's delay counts from the end of the auto-send, so the time already spent
            // is taken off. With a turnaround of 20, a frame due in 5 and 7.3 ms of characters
            // rounded up to 8, 7 ms remain.
            for (const Transmission& t : out)
                usedMs += (t.line.CharsUs(t.bytes.size()) + 999) / 1000;
            const std::vector<Transmission> answer =
                Shape(*reply, turnaround > usedMs ? turnaround - usedMs : 0, before);
            out.insert(out.end(), answer.begin(), answer.end());
            // Poll moved the schedule without the driver having asked, so its wake-up must be
            // armed again.
            Notify();
            return out;
        }
    }
    return Shape(*reply, turnaround, before);
}

std::vector<Transmission> ModuleModel::Poll(std::uint64_t nowMs) {
    if (nextAutoAt_ == kNever || nowMs < nextAutoAt_)
        return {};
    const std::uint64_t period = static_cast<std::uint64_t>(interval_) * 1000;
    // Stepping from the due time keeps the rhythm when a call is slightly late: due at 10000 with
    // a 10 s interval, a call at 10050 gives 20000. A call at 35000 has missed that as well and
    // gives 45000.
    nextAutoAt_ += period;
    if (nextAutoAt_ <= nowMs)
        nextAutoAt_ = nowMs + period;
    // Tested after the schedule has moved on, so a silent module does not stay due forever.
    if (faults_.silent)
        return {};
    Bytes frame = protocol_ == 0 ? ReadReply(reg::kTemperature, 1, nowMs)
                                 : ReadReply(reg::kTemperature, 5, nowMs);
    return Shape(frame, 0, line_);
}

std::vector<Transmission> ModuleModel::Shape(const Bytes& frame, std::uint64_t firstDelayMs,
                                             const LineSettings& line) const {
    Bytes f = frame;
    if (faults_.badCrc && !f.empty())
        f[f.size() - 2] ^= 0xFF;
    std::vector<Transmission> out;
    const std::uint32_t gap = faults_.slowByteGapMs;
    std::uint64_t delay = firstDelayMs;
    // Leading noise takes over the turnaround delay and the frame follows it without a pause.
    if (!faults_.noiseBefore.empty()) {
        out.push_back({delay, faults_.noiseBefore, gap, line});
        delay = 0;
    }
    // A split point of 0 or at or beyond the end leaves the frame whole; 3 in a frame of 7 bytes
    // gives pieces of 3 and 4.
    if (faults_.splitAt > 0 && faults_.splitAt < f.size()) {
        const auto cut = f.begin() + static_cast<std::ptrdiff_t>(faults_.splitAt);
        out.push_back({delay, Bytes(f.begin(), cut), gap, line});
        out.push_back({faults_.splitGapMs, Bytes(cut, f.end()), gap, line});
    } else {
        out.push_back({delay, f, gap, line});
    }
    if (!faults_.noiseAfter.empty())
        out.push_back({faults_.noiseAfterGapMs, faults_.noiseAfter, gap, line});
    return out;
}

}  // namespace tqm
