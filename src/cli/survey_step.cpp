/*
 * Exchanges one survey request, works out the turnaround from the link's first-byte time, and
 * feeds both to the survey before returning them.
 */
#include "cli/survey_step.h"

#include "bus/line_timing.h"

namespace tqm {

SurveyStepResult MakeSurveyStep(Link& link, BusSurvey& survey, const SurveyStep& step) {
    const Outcome o = link.Exchange(step.request, step.timeoutMs);
    const std::optional<std::uint64_t> turnaround =
        TurnaroundSeenUs(step.line, step.request, o, link.FirstByteAfterSentUs());
    survey.Take(o, turnaround);
    return SurveyStepResult{o, turnaround};
}

}  // namespace tqm
