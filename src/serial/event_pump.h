#pragma once

namespace tqm {

// "Let pending window events be processed": the detection engine yields here inside a tick.
class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void ProcessEvents() = 0;
};

}  // namespace tqm
