#include "serial/qt_timer.h"

namespace tqm {

QtTimer::QtTimer(int intervalMs, QObject* parent)
    : QObject(parent), interval_(intervalMs < 0 ? 0 : intervalMs) {
    // The poll and reply times are counted in whole milliseconds; a coarse timer may be 5 % off.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick.raise(); });
}

void QtTimer::Restart() {
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void QtTimer::setEnabled(bool on) {
    if (on == enabled_)
        return;
    enabled_ = on;
    Restart();
}

void QtTimer::setInterval(int ms) {
    interval_ = ms < 0 ? 0 : ms;
    if (enabled_)
        Restart();
}

}  // namespace tqm
