#pragma once

#include <QtGlobal>

namespace tqm {

// The stretch of the trend's monotonic time a view shows, in milliseconds.
struct TrendSpan {
    qint64 from = 0;
    qint64 to = 0;
    qint64 width() const { return to - from; }
    bool operator==(const TrendSpan& o) const { return from == o.from && to == o.to; }
};

// A view is never narrower than a second (two samples of auto-send at its fastest) nor wider
// than the two weeks the trend keeps.
constexpr qint64 kMinTrendSpanMs = 1000;
constexpr qint64 kMaxTrendSpanMs = qint64(14) * 24 * 3600 * 1000;

// `span` scaled by `factor` (below 1 zooms in) about `at`, which stays where it was on the
// plot; a width outside the limits is brought to the nearest limit, still about `at`.
TrendSpan Zoomed(TrendSpan span, qint64 at, double factor);
// `span` moved by `by` milliseconds (positive: later).
TrendSpan Panned(TrendSpan span, qint64 by);

}  // namespace tqm
