#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "exchange/outcome.h"
#include "module/line_settings.h"
#include "module/request.h"

namespace tqm {

// Every line setting the module can have: its eight rates, each with no, odd and even parity
// and one or two stop bits.
std::vector<LineSettings> AllModuleSettings();

struct SurveyOptions {
    // The settings tried in the first phase, in this order.
    std::vector<LineSettings> settings = AllModuleSettings();
    std::uint8_t firstAddress = 1;
    std::uint8_t lastAddress = 247;
    // The longest a module may take from the end of a request to the start of its answer, as
    // the user sets it: the probes wait that long, and the sweep never less than it. 0: the
    // survey learns it from the answers to its broadcast probes, which then wait the ceiling.
    std::uint32_t turnaroundMs = 0;
    // The longest any request waits for its answer's first byte: the probes while learning, and
    // the one retry of an address whose answer began late (or that answered the probe but not
    // its own read).
    std::uint32_t ceilingMs = 1000;
    // How many times an address is read in all when its first read fails, and how many times a
    // module's ID is read: two modules at one address show as failures or as differing IDs.
    int repeats = 3;
};

// One request of the survey: sent at `line`, waited for `timeoutMs` after it has gone out.
struct SurveyStep {
    LineSettings line;
    Request request;
    std::uint32_t timeoutMs = 0;
};

enum class SurveyPhase {
    Settings,  // a broadcast probe at each setting: does anything answer?
    Sweep,     // a read of each address at the settings where something answered
    Identify,  // the rest of a module's identity, or a failed address read again
    Done,
    Stopped,
};

// What the reads of one address at one setting gave.
struct AddressEvidence {
    int reads = 0;
    int good = 0;        // valid answers, exceptions included
    int crcErrors = 0;   // bytes came, never a frame with a good CRC
    int unexpected = 0;  // only whole frames that answer something else
    int timeouts = 0;
    std::vector<std::uint16_t> ids;  // every random ID read, in order
    // From the first good read of the five registers from 0x0000 and the identity reads.
    std::optional<std::int16_t> temperatureTenths;
    std::optional<std::uint16_t> baudPosition;
    std::optional<std::uint16_t> stopRegister;
    std::optional<std::uint16_t> parityRegister;
    std::optional<std::uint16_t> sensorType;

    // Bytes that never made a frame. A whole frame answering something else (a late answer of
    // the address before) says nothing of this one.
    int failures() const { return crcErrors; }
};

// The survey of one line, as steps: Next gives the request to make (and the settings to make it
// at), Take its outcome, until Next gives nothing. No I/O and no clock: the driver sends each
// step through the exchange core and may stop between any two (Stop), so a stop acts within
// one address. Results are classified at any point, from what has been read so far.
class BusSurvey {
  public:
    explicit BusSurvey(SurveyOptions options = {});

    std::optional<SurveyStep> Next();
    // The step's outcome, with the turnaround it showed where the driver could tell
    // (TurnaroundSeenUs).
    void Take(const Outcome& outcome, std::optional<std::uint64_t> turnaroundUs = std::nullopt);
    void Stop();

    SurveyPhase phase() const;
    const SurveyOptions& options() const { return options_; }
    // The settings where the broadcast probe was answered (garbled answers included).
    const std::vector<LineSettings>& answering() const { return answering_; }
    // Steps taken, and those planned so far (the sweep's are known once the first phase ends).
    int stepsDone() const { return done_; }
    int stepsPlanned() const;

    // The worst case, every request timing out: the first phase, and the sweep of a setting
    // where something answered (an index into answering()).
    std::uint64_t SettingsEstimateUs() const;
    std::uint64_t SweepEstimateUs(std::size_t setting) const;
    // The most one module found at a setting adds to its sweep: its answered read, its identity
    // reads or the re-reads of a failed read, and one retry at the ceiling.
    std::uint64_t ModuleEstimateUs(std::size_t setting) const;
    // What the probes showed of a setting's turnaround (the worst answer); nullopt when its
    // answers told nothing (garbled and short) and the user set none.
    std::optional<std::uint64_t> LearnedTurnaroundUs(std::size_t setting) const;
    // The first-byte wait of each address read at a setting where something answered: from
    // the learned turnaround (or the user's, if longer), fixed when its sweep starts.
    std::uint32_t SweepTimeoutMs(std::size_t setting) const;
    std::uint32_t ProbeTimeoutMs(const LineSettings& line) const;
    // What is left of the survey as planned now, at worst. At a setting found noisy every
    // address still to sweep counts as read `repeats` times, each request waiting for a quiet
    // line up to its own time-out and its garbled bytes running on (NoisyExchangeUs).
    std::uint64_t RemainingEstimateUs() const;
    // What the survey has said it takes at most, once the plans of the first `sweepsTold`
    // settings that answered have been said: the first phase, those sweeps, and each module
    // found at them.
    std::uint64_t AnnouncedUs(std::size_t sweepsTold) const;
    // Settings (indices into answering()) where a swept address gave bytes that made no frame:
    // the line is noisy there, and the sweep takes longer than announced.
    const std::set<std::size_t>& noisy() const { return noisy_; }
    // The worst one request takes on a noisy line: it waits for a quiet line up to its
    // time-out, goes out, waits its time-out, and garbled bytes run on up to a silence.
    static std::uint64_t NoisyExchangeUs(const LineSettings& line, std::uint32_t timeoutMs);

    // Everything read, by setting (an index into answering()) and address.
    using Key = std::pair<std::size_t, std::uint8_t>;
    const std::map<Key, AddressEvidence>& evidence() const { return evidence_; }
    // The setting (an index into answering()) the sweep is at, or will start at.
    std::size_t sweepSetting() const { return sweepSetting_; }
    // Addresses whose sweep read has been made at a setting.
    int sweptAt(std::size_t setting) const;

    // The requests of the survey, the same for every address.
    static Request ProbeRequest(std::uint8_t station);

    // How many addresses a sweep covers (firstAddress to lastAddress).
    int addressCount() const;

  private:
    enum class Purpose { Probe, Sweep, Reread, StopParity, Sensor, Id };
    struct Planned {
        SurveyStep step;
        Purpose purpose = Purpose::Probe;
        std::size_t setting = 0;
        std::uint8_t address = 0;
    };

    Planned Plan(Purpose purpose, std::size_t setting, std::uint8_t address) const;
    // One more read of an address at the ceiling, once.
    void RetryLate(std::size_t setting, std::uint8_t address);
    void Record(const Planned& p, const Outcome& o);

    SurveyOptions options_;
    std::vector<LineSettings> answering_;
    std::size_t nextSetting_ = 0;  // first phase
    std::size_t sweepSetting_ = 0;
    int nextAddress_ = 0;  // the sweep's next address at sweepSetting_
    std::deque<Planned> followUps_;
    std::optional<Planned> current_;
    std::map<Key, AddressEvidence> evidence_;
    std::map<std::size_t, int> swept_;
    std::set<Key> heardInProbe_;  // stations whose valid answer to a probe named them
    std::set<Key> retried_;       // addresses read again at the ceiling
    std::set<std::size_t> noisy_;
    std::map<std::size_t, std::uint64_t> learnedUs_;  // by setting, from the probes
    std::optional<Key> lastSwept_;
    bool stopped_ = false;
    int done_ = 0;
};

}  // namespace tqm
