/*
 * Plans a line survey one request at a time: Next picks a step, Take accepts its outcome, and
 * Record turns that into evidence and, where needed, further steps. Broadcast probes at the
 * configured settings come first. Those that bring something back are appended to answering_,
 * whose indices key the evidence, the learned turnarounds and the sweep. Follow-ups queued by one
 * read go out before the next address is swept. The estimates are worked out from the same state,
 * so they shrink or grow as the survey learns more.
 */
#include "bus/survey.h"

#include "bus/line_timing.h"
#include "module/registers.h"

namespace tqm {

namespace {
// The turnaround a sweep assumes where the probes' answers were garbled too short to time: the
// upper end of what modules commonly take.
constexpr std::uint64_t kUntimedTurnaroundUs = 150000;
}  // namespace

// Each rate gives six settings, three parities with one and two stop bits; a list position without
// a rate is skipped.
std::vector<LineSettings> AllModuleSettings() {
    std::vector<LineSettings> all;
    for (std::uint16_t pos = 0; pos < kModuleBaudListSize; ++pos) {
        const std::optional<std::int32_t> rate = ModuleBaudAt(pos);
        if (!rate)
            continue;
        for (const ModuleParity parity :
             {ModuleParity::None, ModuleParity::Even, ModuleParity::Odd})
            for (const int stop : {1, 2})
                all.push_back(LineSettings{*rate, parity, stop, 8});
    }
    return all;
}

BusSurvey::BusSurvey(SurveyOptions options) : options_(std::move(options)) {}

Request BusSurvey::ProbeRequest(std::uint8_t station) {
    // Temperature, address, update time, baud position and offset: the detection probe's read.
    return ReadRequest(station, reg::kTemperature, 5);
}

// Both ends count, so 1 to 247 gives 247. A reversed range gives 0, which keeps a negative count
// out of the unsigned estimates.
int BusSurvey::addressCount() const {
    return options_.lastAddress >= options_.firstAddress
               ? options_.lastAddress - options_.firstAddress + 1
               : 0;
}

// `setting` indexes options_.settings for a probe and answering_ for any other purpose; the two
// lists do not line up. The time-out is fixed here, when the step is planned, not when it is sent.
BusSurvey::Planned BusSurvey::Plan(Purpose purpose, std::size_t setting,
                                   std::uint8_t address) const {
    Planned p;
    p.purpose = purpose;
    p.setting = setting;
    p.address = address;
    p.step.line = purpose == Purpose::Probe ? options_.settings[setting] : answering_[setting];
    switch (purpose) {
        case Purpose::Probe:
            p.step.request = ProbeRequest(0);
            break;
        case Purpose::Sweep:
        case Purpose::Reread:
            p.step.request = ProbeRequest(address);
            break;
        case Purpose::StopParity:
            p.step.request = ReadRequest(address, reg::kStopBits, 2);
            break;
        case Purpose::Sensor:
            // With the protocol register before it: an answer of another length than the ID
            // read's that follows, so a late one is never taken for an ID.
            p.step.request = ReadRequest(address, reg::kProtocol, 2);
            break;
        case Purpose::Id:
            p.step.request = ReadRequest(address, reg::kRandomId, 1);
            break;
    }
    // The ceiling goes to a reread whose address is already in retried_; the ordinary rereads of a
    // garbled address use the sweep's wait.
    p.step.timeoutMs = purpose == Purpose::Probe ? ProbeTimeoutMs(p.step.line)
                       : purpose == Purpose::Reread && retried_.count({setting, address}) > 0
                           ? options_.ceilingMs
                           : SweepTimeoutMs(setting);
    return p;
}

std::uint32_t BusSurvey::ProbeTimeoutMs(const LineSettings& line) const {
    // Nothing has been learned yet when the probes go out, so without a figure from the user they
    // wait the full ceiling.
    if (options_.turnaroundMs == 0)
        return options_.ceilingMs;
    return FirstByteWaitMs(line, std::uint64_t(options_.turnaroundMs) * 1000, options_.ceilingMs);
}

std::optional<std::uint64_t> BusSurvey::LearnedTurnaroundUs(std::size_t setting) const {
    const auto it = learnedUs_.find(setting);
    if (it != learnedUs_.end())
        return it->second;
    return std::nullopt;
}

// A user's 100 ms against a learned 40000 us gives 100000 us, the larger. With a learned figure
// alone that one is used, and with neither the fixed assumption.
std::uint32_t BusSurvey::SweepTimeoutMs(std::size_t setting) const {
    const std::uint64_t given = std::uint64_t(options_.turnaroundMs) * 1000;
    const std::optional<std::uint64_t> learned = LearnedTurnaroundUs(setting);
    const std::uint64_t us = learned     ? std::max(*learned, given)
                             : given > 0 ? given
                                         : kUntimedTurnaroundUs;
    // An index beyond answering_ falls back to the first configured setting, so the settings list
    // must not be empty then.
    const LineSettings& line =
        setting < answering_.size() ? answering_[setting] : options_.settings.front();
    return FirstByteWaitMs(line, us, options_.ceilingMs);
}

void BusSurvey::RetryLate(std::size_t setting, std::uint8_t address) {
    // The insert both enforces one retry per address and marks it for the ceiling. It must come
    // before Plan, which looks the mark up to choose the time-out.
    if (!retried_.insert({setting, address}).second)
        return;
    followUps_.push_back(Plan(Purpose::Reread, setting, address));
}

std::optional<SurveyStep> BusSurvey::Next() {
    if (stopped_)
        return std::nullopt;
    // A step stays current until Take or Stop clears it, so calling Next again repeats the same
    // step and skips nothing.
    if (current_)
        return current_->step;
    // Probes queue no follow-ups, so this cannot delay the first phase. During the sweep it
    // completes one address before moving to the next.
    if (!followUps_.empty()) {
        current_ = followUps_.front();
        followUps_.pop_front();
        return current_->step;
    }
    if (nextSetting_ < options_.settings.size()) {
        current_ = Plan(Purpose::Probe, nextSetting_++, 0);
        return current_->step;
    }
    while (sweepSetting_ < answering_.size()) {
        // 0 means that the sweep of this setting has not begun.
        if (nextAddress_ == 0)
            nextAddress_ = options_.firstAddress;
        if (nextAddress_ <= options_.lastAddress) {
            current_ = Plan(Purpose::Sweep, sweepSetting_, static_cast<std::uint8_t>(nextAddress_));
            // nextAddress_ is an int, so it can step past a last address of 255 and end the sweep
            // where a byte would wrap to 0.
            ++nextAddress_;
            return current_->step;
        }
        ++sweepSetting_;
        nextAddress_ = 0;
    }
    return std::nullopt;
}

void BusSurvey::Take(const Outcome& outcome, std::optional<std::uint64_t> turnaroundUs) {
    if (!current_)
        return;
    const Planned p = *current_;
    // Cleared before Record, which works on the copy. An outcome that arrives with no step out, as
    // after Stop, is ignored above.
    current_.reset();
    ++done_;
    Record(p, outcome);
    // Record must have run first: it appends the probed setting to answering_ when something came
    // back. The comparison with the last entry keeps a turnaround from being filed under an
    // earlier setting when this probe added none.
    if (p.purpose == Purpose::Probe && turnaroundUs && !answering_.empty() &&
        answering_.back() == p.step.line)
        learnedUs_[answering_.size() - 1] =
            std::max(learnedUs_[answering_.size() - 1], *turnaroundUs);
}

void BusSurvey::Stop() {
    stopped_ = true;
    // Dropping the step makes Take ignore an outcome that still arrives; the evidence gathered so
    // far is kept.
    current_.reset();
}

void BusSurvey::Record(const Planned& p, const Outcome& o) {
    using K = Outcome::Kind;
    // An exception is a valid frame too, so it proves a station is there although it brings no
    // values.
    const bool answered = o.kind == K::Values || o.kind == K::Exception;
    if (p.purpose == Purpose::Probe) {
        // A garbled or colliding answer tells as much as a clean one: something is there.
        if (answered || o.kind == K::CrcError || o.kind == K::Unexpected)
            answering_.push_back(options_.settings[p.setting]);
        if (answered)
            heardInProbe_.insert({answering_.size() - 1, o.station});
        return;
    }
    // A good frame of the address swept just before: its answer began after its own wait and
    // met this read. It is read once more at the ceiling.
    if (p.purpose == Purpose::Sweep && lastSwept_ && lastSwept_->first == p.setting &&
        o.frame.size() >= 5 && o.frame[0] == lastSwept_->second && o.kind != K::Values &&
        o.kind != K::Exception) {
        // If 7 stayed silent and the read of 8 brings a frame starting with 7, that is the late
        // answer of 7. No retry is needed once 7 has a good answer on record.
        const auto before = evidence_.find(*lastSwept_);
        if (before != evidence_.end() && before->second.good == 0)
            RetryLate(p.setting, lastSwept_->second);
    }
    // Updated after the check above, which needs the previous address. Rereads and identity reads
    // leave it alone.
    if (p.purpose == Purpose::Sweep)
        lastSwept_ = Key{p.setting, p.address};
    AddressEvidence& e = evidence_[{p.setting, p.address}];
    ++e.reads;
    switch (o.kind) {
        case K::Values:
        case K::Exception:
            ++e.good;
            break;
        case K::CrcError:
            ++e.crcErrors;
            break;
        case K::Unexpected:
            ++e.unexpected;
            break;
        case K::TimedOut:
            ++e.timeouts;
            break;
        default:
            --e.reads;  // the request never made it: no evidence either way
            break;
    }
    const bool values = o.kind == K::Values;
    switch (p.purpose) {
        case Purpose::Sweep:
        case Purpose::Reread: {
            // Rereads are not counted, so sweptAt never runs ahead of the addresses covered.
            if (p.purpose == Purpose::Sweep)
                ++swept_[p.setting];
            if (values && o.values.size() >= 4) {
                // The first good read wins. The register is signed: 0xFFF6 becomes -10 tenths, or
                // -1.0 degrees.
                if (!e.temperatureTenths)
                    e.temperatureTenths = static_cast<std::int16_t>(o.values[0]);
                if (!e.baudPosition)
                    e.baudPosition = o.values[3];
            }
            // good was already raised above, so 1 marks the first valid answer, whether it came
            // from the sweep or a reread. The identity reads are thus queued once: with repeats 3,
            // one StopParity, one Sensor and three Id steps.
            if (answered && e.good == 1) {
                for (const Purpose f : {Purpose::StopParity, Purpose::Sensor})
                    followUps_.push_back(Plan(f, p.setting, p.address));
                for (int i = 0; i < options_.repeats; ++i)
                    followUps_.push_back(Plan(Purpose::Id, p.setting, p.address));
            } else if (p.purpose == Purpose::Sweep && e.failures() > 0) {
                noisy_.insert(p.setting);
                // Starts at 1 because the sweep read counts as the first: repeats 3 queues two
                // more. Rereads do not enter this branch, so a garbled address cannot queue steps
                // without end.
                for (int i = 1; i < options_.repeats; ++i)
                    followUps_.push_back(Plan(Purpose::Reread, p.setting, p.address));
            } else if (p.purpose == Purpose::Sweep &&
                       heardInProbe_.count({p.setting, p.address}) > 0) {
                // A station that answered the probe and not its own read took longer than the
                // probes showed (or met a busy adapter): asked once more, at the ceiling.
                RetryLate(p.setting, p.address);
            }
            break;
        }
        case Purpose::StopParity:
            // Both registers are taken together or not at all; a short answer or an exception
            // leaves them unset.
            if (values && o.values.size() >= 2) {
                e.stopRegister = o.values[0];
                e.parityRegister = o.values[1];
            }
            break;
        case Purpose::Sensor:
            if (values && o.values.size() >= 2)
                e.sensorType = o.values[1];
            break;
        case Purpose::Id:
            if (values)
                e.ids.push_back(o.value);
            break;
        case Purpose::Probe:
            break;
    }
}

SurveyPhase BusSurvey::phase() const {
    if (stopped_)
        return SurveyPhase::Stopped;
    // The step that is out decides the phase, even if it emptied its queue when Next took it.
    if (current_) {
        switch (current_->purpose) {
            case Purpose::Probe:
                return SurveyPhase::Settings;
            case Purpose::Sweep:
                return SurveyPhase::Sweep;
            default:
                return SurveyPhase::Identify;
        }
    }
    if (nextSetting_ < options_.settings.size())
        return SurveyPhase::Settings;
    if (!followUps_.empty())
        return SurveyPhase::Identify;
    // After the last address, nextAddress_ is already past the end while sweepSetting_ moves on
    // only at the following Next. Testing both reports Done without waiting for that call.
    const bool sweepLeft =
        sweepSetting_ < answering_.size() &&
        (sweepSetting_ + 1 < answering_.size() || nextAddress_ <= options_.lastAddress);
    return sweepLeft ? SurveyPhase::Sweep : SurveyPhase::Done;
}

int BusSurvey::sweptAt(std::size_t setting) const {
    const auto it = swept_.find(setting);
    return it == swept_.end() ? 0 : it->second;
}

std::uint64_t BusSurvey::SettingsEstimateUs() const {
    std::uint64_t us = 0;
    for (const LineSettings& l : options_.settings)
        us += UnansweredExchangeUs(l, ProbeTimeoutMs(l));
    return us;
}

std::uint64_t BusSurvey::SweepEstimateUs(std::size_t setting) const {
    // A setting that has not answered has no sweep, hence no time.
    if (setting >= answering_.size())
        return 0;
    return static_cast<std::uint64_t>(addressCount()) *
           UnansweredExchangeUs(answering_[setting], SweepTimeoutMs(setting));
}

std::uint64_t BusSurvey::ModuleEstimateUs(std::size_t setting) const {
    if (setting >= answering_.size())
        return 0;
    const LineSettings& line = answering_[setting];
    const std::uint32_t wait = SweepTimeoutMs(setting);
    const Request sweep = ProbeRequest(1);
    // The sweep estimate already holds this address as an unanswered read, so only the excess is
    // added. The subtraction is unsigned and relies on the answered worst case being no shorter.
    std::uint64_t us = AnsweredExchangeMaxUs(line, sweep, wait) - UnansweredExchangeUs(line, wait);
    // Clamped before the cast, since a negative count would turn into a huge unsigned one.
    us += static_cast<std::uint64_t>(std::max(options_.repeats - 1, 0)) *
          AnsweredExchangeMaxUs(line, sweep, wait);
    // Doubled because the StopParity and Sensor steps each read two registers.
    us += AnsweredExchangeMaxUs(line, ReadRequest(1, reg::kStopBits, 2), wait) * 2;
    us += static_cast<std::uint64_t>(std::max(options_.repeats, 0)) *
          AnsweredExchangeMaxUs(line, ReadRequest(1, reg::kRandomId, 1), wait);
    return us + AnsweredExchangeMaxUs(line, sweep, options_.ceilingMs);
}

int BusSurvey::stepsPlanned() const {
    int left = static_cast<int>(options_.settings.size() - nextSetting_) +
               static_cast<int>(followUps_.size()) + (current_ ? 1 : 0);
    for (std::size_t s = sweepSetting_; s < answering_.size(); ++s) {
        int n = addressCount();
        // With a first address of 1 and nextAddress_ at 11, ten are taken off and 237 of 247
        // remain. The step that is out is among the ten and is counted through current_ instead.
        if (s == sweepSetting_ && nextAddress_ > 0)
            n -= nextAddress_ - options_.firstAddress;
        left += std::max(n, 0);
    }
    // Until the first phase ends, the settings that will answer are not known: count none.
    return done_ + left;
}

std::uint64_t BusSurvey::NoisyExchangeUs(const LineSettings& line, std::uint32_t timeoutMs) {
    // Bytes that make no frame end at a silence of 3.5 characters, never less than 20 ms (the
    // command line's floor for a pseudo-terminal's or an adapter's bursts).
    constexpr std::uint64_t kGarbleSilenceUs = 20000;
    return std::uint64_t{timeoutMs} * 1000 + UnansweredExchangeUs(line, timeoutMs) +
           std::max(kGarbleSilenceUs, QuietUs(line));
}

std::uint64_t BusSurvey::RemainingEstimateUs() const {
    const auto one = [this](const Planned& p) {
        // noisy_ holds indices into answering_, while a probe's setting indexes options_.settings,
        // so a probe must not be looked up there.
        const bool noisy = p.purpose != Purpose::Probe && noisy_.count(p.setting) > 0;
        return noisy ? NoisyExchangeUs(p.step.line, p.step.timeoutMs)
                     : UnansweredExchangeUs(p.step.line, p.step.timeoutMs);
    };
    std::uint64_t us = current_ ? one(*current_) : 0;
    for (std::size_t s = nextSetting_; s < options_.settings.size(); ++s)
        us += UnansweredExchangeUs(options_.settings[s], ProbeTimeoutMs(options_.settings[s]));
    for (const Planned& p : followUps_)
        us += one(p);
    for (std::size_t s = sweepSetting_; s < answering_.size(); ++s) {
        int n = addressCount();
        if (s == sweepSetting_ && nextAddress_ > 0)
            n -= nextAddress_ - options_.firstAddress;
        // On a noisy setting an address is charged for all its reads: with repeats 3, three noisy
        // exchanges instead of one unanswered one.
        const std::uint64_t address =
            noisy_.count(s) > 0 ? static_cast<std::uint64_t>(std::max(options_.repeats, 1)) *
                                      NoisyExchangeUs(answering_[s], SweepTimeoutMs(s))
                                : UnansweredExchangeUs(answering_[s], SweepTimeoutMs(s));
        us += static_cast<std::uint64_t>(std::max(n, 0)) * address;
    }
    return us;
}

std::uint64_t BusSurvey::AnnouncedUs(std::size_t sweepsTold) const {
    std::uint64_t us = SettingsEstimateUs();
    // Stops at the settings known to answer, so a larger sweepsTold adds nothing.
    for (std::size_t s = 0; s < sweepsTold && s < answering_.size(); ++s)
        us += SweepEstimateUs(s);
    for (const auto& [key, e] : evidence_) {
        // Modules found at settings not yet told are left out. An address that answered only with
        // exceptions still counts as a module.
        if (key.first < sweepsTold && e.good > 0)
            us += ModuleEstimateUs(key.first);
    }
    return us;
}

}  // namespace tqm
