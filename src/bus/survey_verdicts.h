#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "bus/survey.h"
#include "module/line_settings.h"

namespace tqm {

// What an address on a line turned out to hold.
enum class Verdict {
    Module,         // valid answers, one random ID
    SharedAddress,  // two or more modules: failed reads there alone, or differing IDs
    NoisyLine,      // failures spread over the line: nothing can be said of this address
};

// "module", "shared address", "noisy line".
const char* VerdictName(Verdict verdict);

// One row of a survey's table.
struct StationReport {
    std::uint8_t address = 0;
    LineSettings line;  // the settings it was reached at
    Verdict verdict = Verdict::Module;
    QString evidence;  // in words, with the counts behind the verdict
    // As the module's own registers say, where they were read.
    std::optional<LineSettings> moduleLine;
    std::optional<std::uint16_t> id;
    std::optional<std::uint16_t> sensorType;
    std::optional<std::int16_t> temperatureTenths;
    AddressEvidence reads;
};

// A setting where something answered the broadcast probe and no address answered the sweep:
// the modules there take longer to answer a read than the survey waited, or what answered was
// no module.
struct QuietSetting {
    LineSettings line;
    std::uint32_t waitedMs = 0;         // the sweep's first-byte wait there
    std::uint32_t tryTurnaroundMs = 0;  // a turnaround allowance worth a second survey
};

struct SurveyReport {
    std::vector<StationReport> stations;  // by address, then by settings
    // Settings at which the failures were spread over the line.
    std::vector<LineSettings> noisy;
    // Settings swept whole where nothing but the broadcast was answered.
    std::vector<QuietSetting> quiet;
};

// What the command line says of a quiet setting: "something answered at 19200 8O1 but no
// address did: the modules may need more time (try --turnaround 200)".
QString QuietSettingText(const QuietSetting& quiet);

// The verdict of every address that answered anything, from what the survey has read so far.
//
// Per setting: an address whose every read failed (bytes that never made a good frame) while
// the rest of the line reads clean holds two or more modules answering at once; so does one
// whose reads gave differing IDs. Failures mixed with clean answers or with silence at the same
// address, or failing addresses more than a quarter of those swept (and more than two), mean a
// noisy line instead, and its failing addresses are called so. A line seen twice (a receiver
// that cannot tell two parities or stop bits apart answers at both) is listed once, at the
// settings its modules' registers name.
SurveyReport Classify(const BusSurvey& survey);

}  // namespace tqm
