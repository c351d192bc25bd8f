#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tqm {

// A synchronous event with ordered listeners. Listeners run in the order they were connected;
// a listener disconnected while the event is being raised (from inside another listener) is
// not called afterwards, and one connected meanwhile waits for the next raise.
template <typename... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    int connect(Handler h) {
        const int id = ++lastId_;
        slots_.push_back({id, std::move(h)});
        return id;
    }

    void disconnect(int id) {
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (it->id == id) {
                slots_.erase(it);
                return;
            }
        }
    }

    bool empty() const { return slots_.empty(); }

    // Declare a reference parameter (bool&) where handlers answer through it, as the
    // continue flag of a detection report does; every handler sees the same object.
    void raise(Args... args) {
        const int upTo = lastId_;
        std::vector<int> ids;
        ids.reserve(slots_.size());
        for (const auto& s : slots_)
            ids.push_back(s.id);
        for (int id : ids) {
            if (id > upTo)
                continue;
            Handler h;
            for (const auto& s : slots_) {
                if (s.id == id) {
                    h = s.handler;
                    break;
                }
            }
            if (h)
                h(args...);
        }
    }

  private:
    struct Slot {
        int id;
        Handler handler;
    };
    std::vector<Slot> slots_;
    int lastId_ = 0;
};

}  // namespace tqm
