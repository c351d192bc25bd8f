/*
 * Pure arithmetic on spans: zooming limits the width before it places the start.
 */
#include "window/trend_span.h"

#include <algorithm>
#include <cmath>

namespace tqm {

TrendSpan Zoomed(TrendSpan span, qint64 at, double factor) {
    // Negated so that a NaN factor also leaves the span unchanged.
    if (span.width() <= 0 || !(factor > 0))
        return span;
    const double wanted =
        std::clamp(double(span.width()) * factor, double(kMinTrendSpanMs), double(kMaxTrendSpanMs));
    const double scale = wanted / double(span.width());
    // 0 to 10000 about 2500 by 0.5: scale 0.5, so 1250 to 6250.
    const qint64 from = at - qint64(std::llround(double(at - span.from) * scale));
    return {from, from + qint64(std::llround(wanted))};
}

TrendSpan Panned(TrendSpan span, qint64 by) {
    return {span.from + by, span.to + by};
}

}  // namespace tqm
