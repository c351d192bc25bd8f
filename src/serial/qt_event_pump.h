#pragma once

#include <QCoreApplication>

#include "serial/event_pump.h"

namespace tqm {

// Lets the pending window events run, as the detection engine does inside its tick.
class QtEventPump : public EventPump {
  public:
    void ProcessEvents() override { QCoreApplication::processEvents(); }
};

}  // namespace tqm
