#pragma once

#include <QObject>
#include <QTimer>

#include "serial/timer.h"

namespace tqm {

// A window timer over QTimer. Enabled with interval 0 it is enabled and never ticks, as a window
// timer of interval 0.
class QtTimer : public QObject, public Timer {
    Q_OBJECT

  public:
    explicit QtTimer(int intervalMs = 0, QObject* parent = nullptr);

    void setEnabled(bool on) override;
    bool enabled() const override { return enabled_; }
    void setInterval(int ms) override;
    int interval() const override { return interval_; }

    // Whether a tick is on its way (enabled with a positive interval).
    bool active() const { return timer_.isActive(); }

  private:
    void Restart();

    QTimer timer_;
    int interval_;
    bool enabled_ = false;
};

}  // namespace tqm
