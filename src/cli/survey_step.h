#pragma once

#include <cstdint>
#include <optional>

#include "bus/survey.h"
#include "cli/link.h"
#include "exchange/outcome.h"

namespace tqm {

// One step of a survey on the command line's link: the exchange, then its outcome handed to
// the survey with the turnaround it showed (the time from the request's write to its answer's
// first byte, less the request's characters and that byte's own). The line is set by the caller.
struct SurveyStepResult {
    Outcome outcome;
    std::optional<std::uint64_t> turnaroundUs;  // TurnaroundSeenUs
};
SurveyStepResult MakeSurveyStep(Link& link, BusSurvey& survey, const SurveyStep& step);

}  // namespace tqm
