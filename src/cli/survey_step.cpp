#include "cli/survey_step.h"

#include <algorithm>

#include "bus/line_timing.h"

namespace tqm {

SurveyStepResult MakeSurveyStep(Link& link, LineClock& clock, BusSurvey& survey,
                                const SurveyStep& step) {
    const Outcome o = link.Exchange(step.request, step.timeoutMs);
    // Bytes that make no frame end at the exchange's silence: 3.5 characters, at least the
    // link's floor.
    const std::uint64_t silenceUs =
        std::max<std::uint64_t>(link.CharUs() * 7 / 2, Link::kMinSilenceUs);
    const std::uint64_t elapsedUs = clock.NowUs() - link.LastSentUs();
    const std::optional<std::uint64_t> turnaround =
        TurnaroundSeenUs(step.line, step.request, o, elapsedUs, silenceUs);
    survey.Take(o, turnaround);
    return SurveyStepResult{o, turnaround};
}

}  // namespace tqm
