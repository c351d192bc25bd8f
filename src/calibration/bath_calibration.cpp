#include "calibration/bath_calibration.h"

#include <utility>

#include "module/registers.h"

namespace tqm {

// A module's share of the line: what its calibration asked for last, kept until the engine
// gives it its turn.
struct BathCalibration::Module : CalibrationLine {
    struct Submitted {
        Request request;
        std::uint32_t timeoutMs = 0;
        std::function<void(const Outcome&)> done;
    };
    struct Waiting {
        std::uint64_t dueMs = 0;
        std::function<void()> then;
    };
    std::optional<Submitted> submitted;
    std::uint64_t order = 0;  // when it was submitted, in the bath's count of submissions
    std::uint64_t* count = nullptr;
    std::optional<Waiting> waiting;
    std::uint64_t nowMs = 0;
    std::unique_ptr<Calibration> calibration;

    void Submit(const Request& request, std::uint32_t timeoutMs,
                std::function<void(const Outcome&)> done) override {
        submitted = Submitted{request, timeoutMs, std::move(done)};
        order = (*count)++;
    }
    void After(std::uint32_t ms, std::function<void()> then) override {
        waiting = Waiting{nowMs + ms, std::move(then)};
    }
};

namespace {

// Requests whose answer starts a wait of one update: a temperature read and the offset's write.
bool Paced(const Request& r) {
    return r.function == kWriteSingle || (r.function == kReadHolding && r.reg == reg::kTemperature);
}

}  // namespace

bool BathCalibration::Before(const Module& a, const Module& b) {
    const bool pacedA = Paced(a.submitted->request);
    const bool pacedB = Paced(b.submitted->request);
    if (pacedA != pacedB)
        return pacedA;
    return a.order < b.order;
}

BathModuleResult Judge(const Calibration& c, const UncertaintyInputs& in) {
    BathModuleResult m;
    m.station = c.settings().station;
    m.calibration = &c;
    const CalibrationResult& r = c.result();
    if (r.asLeftC) {
        // The stable window the as-left mean was taken from: the last readings of the phase.
        const auto& all = r.asLeftReadings;
        const std::size_t n = std::min(
            all.size(), static_cast<std::size_t>(std::max(c.settings().windowReadings, 1)));
        m.uncertainty =
            Uncertainty(in, std::vector<int>(all.end() - static_cast<long>(n), all.end()));
    }
    if (r.end.passed() && m.uncertainty)
        m.verdict = Decide(*r.asLeftC - c.settings().referenceC, m.uncertainty->expanded,
                           c.settings().toleranceC);
    m.end = r.end;
    return m;
}

BathCalibration::BathCalibration(std::vector<CalibrationSettings> modules, RecordSink& sink,
                                 UncertaintyInputs uncertainty,
                                 const std::function<QDateTime()>& wallClock)
    : uncertainty_(uncertainty) {
    for (CalibrationSettings& s : modules) {
        auto m = std::make_unique<Module>();
        m->count = &submissions_;
        m->calibration = std::make_unique<Calibration>(*m, sink, std::move(s), wallClock);
        modules_.push_back(std::move(m));
    }
}

BathCalibration::~BathCalibration() = default;

const Calibration& BathCalibration::calibration(std::size_t i) const {
    return *modules_.at(i)->calibration;
}

Calibration& BathCalibration::calibration(std::size_t i) {
    return *modules_.at(i)->calibration;
}

BathModuleResult BathCalibration::result(std::size_t i) const {
    return Judge(calibration(i), uncertainty_);
}

bool BathCalibration::finished() const {
    for (const auto& m : modules_) {
        if (!m->calibration->finished())
            return false;
    }
    return true;
}

void BathCalibration::Stop() {
    stopped_ = true;
    for (auto& m : modules_)
        m->calibration->Stop();
}

void BathCalibration::Advance(std::uint64_t nowMs) {
    for (auto& m : modules_)
        m->nowMs = nowMs;
    if (!started_) {
        started_ = true;
        for (auto& m : modules_)
            m->calibration->Start();
    }
    // Waits that are over (all of them once stopped: each calibration then ends at once).
    for (auto& m : modules_) {
        if (m->waiting && (stopped_ || m->waiting->dueMs <= nowMs)) {
            std::function<void()> then = std::move(m->waiting->then);
            m->waiting.reset();
            then();
        }
    }
    if (!stopped_)
        return;
    // A request not yet made is not made: its calibration hears it was cancelled, and stops.
    for (auto& m : modules_) {
        while (m->submitted) {
            auto done = std::move(m->submitted->done);
            m->submitted.reset();
            Outcome cancelled;
            cancelled.kind = Outcome::Kind::Cancelled;
            done(cancelled);
            if (m->waiting) {
                auto then = std::move(m->waiting->then);
                m->waiting.reset();
                then();
            }
        }
    }
}

std::optional<BathStep> BathCalibration::Next(std::uint64_t nowMs) {
    if (current_)
        return std::nullopt;  // the step given last is still out
    Advance(nowMs);
    // A temperature read or the offset's write goes before a settings read, then the request
    // waiting longest first. The first two are paced: the module's next reading is due an
    // update after the answer, so each millisecond one waits in the queue is a millisecond
    // more of that module's calibration, while a settings read (identity, read-back) is
    // followed by no wait and fills the line while the modules wait for their updates. Among
    // equals the modules keep in step, and the line is never idle while any module has a
    // request ready. (Serving a module's settings reads back to back, or the modules in a fixed
    // order, lost time where the line is full, as with 32 modules at 9600 baud: see
    // bench/bench_bath.cpp.)
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        const Module& m = *modules_[i];
        if (m.submitted && (!pick || Before(m, *modules_[*pick])))
            pick = i;
    }
    if (pick) {
        const std::size_t i = *pick;
        Module& m = *modules_[i];
        current_ = i;
        BathStep step;
        step.kind = BathStep::Kind::Request;
        step.station = m.calibration->settings().station;
        step.request = m.submitted->request;
        step.timeoutMs = m.submitted->timeoutMs;
        return step;
    }
    std::optional<std::uint64_t> due;
    for (const auto& m : modules_) {
        if (m->waiting && (!due || m->waiting->dueMs < *due))
            due = m->waiting->dueMs;
    }
    if (!due)
        return std::nullopt;
    BathStep step;
    step.kind = BathStep::Kind::Wait;
    step.untilMs = *due;
    return step;
}

void BathCalibration::Take(const Outcome& outcome, std::uint64_t nowMs) {
    if (!current_)
        return;
    Module& m = *modules_[*current_];
    current_.reset();
    m.nowMs = nowMs;
    if (!m.submitted)
        return;
    auto done = std::move(m.submitted->done);
    m.submitted.reset();
    done(outcome);
}

}  // namespace tqm
