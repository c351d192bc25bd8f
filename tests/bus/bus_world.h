#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bus/survey.h"
#include "bus/survey_verdicts.h"
#include "cli/link.h"
#include "cli/survey_step.h"
#include "tests/cli/cli_world.h"

namespace tqm::testing {

// A line (port 1) with any number of modules on it, and the exchange core of the command line
// (Link) on its port, in virtual time.
struct BusWorld : CliWorld {
    static constexpr int kPort = 1;
    Link link{ports, lineClock};
    int exchanges = 0;

    BusWorld() { ports.addPort(kPort); }

    // One more module on the line; its seed, and so its random ID, follows its address unless
    // given.
    ModuleModel& onLine(std::uint8_t address, LineSettings line = {}, std::uint32_t seed = 0,
                        std::uint32_t turnaroundMs = 5) {
        ModuleConfig c;
        c.address = address;
        c.line = line;
        c.seed = seed != 0 ? seed : 1000U + address;
        c.turnaroundMs = turnaroundMs;
        modules.push_back(std::make_unique<ModuleModel>(c, sched.now()));
        ports.join(kPort, *modules.back());
        return *modules.back();
    }

    // Drives the survey through the link until it ends, or stops it before the step for which
    // `stopBefore` says so. Returns its report.
    SurveyReport Drive(BusSurvey& survey,
                       const std::function<bool(const BusSurvey&)>& stopBefore = {}) {
        QString why;
        // A line that cannot be opened or set ends the survey: its tests then find nothing.
        if (!link.isOpen() && !link.Open(kPort, survey.options().settings.front(), why)) {
            survey.Stop();
            return Classify(survey);
        }
        for (;;) {
            const std::optional<SurveyStep> step = survey.Next();
            if (!step)
                break;
            if (stopBefore && stopBefore(survey)) {
                survey.Stop();
                break;
            }
            if (link.Line() != step->line && !link.SetLine(step->line, why)) {
                survey.Stop();
                break;
            }
            MakeSurveyStep(link, survey, *step);
            ++exchanges;
        }
        return Classify(survey);
    }
};

inline LineSettings Line(std::int32_t baud, ModuleParity parity = ModuleParity::None,
                         int stop = 1) {
    return LineSettings{baud, parity, stop, 8};
}

}  // namespace tqm::testing
