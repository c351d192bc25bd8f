#pragma once

namespace tqm {

// "Let pending window events be processed", for a step that must yield in the middle of a
// handler. The window's logic steps on outcomes and timers and needs none of it now.
class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void ProcessEvents() = 0;
};

}  // namespace tqm
