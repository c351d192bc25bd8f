#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace tqm {

class FormState;

// The window's buttons by control name: each piece of the window registers the handlers of its
// own buttons here, and a click reaches its handler through this table.
class ClickTable {
  public:
    using Handler = std::function<void()>;

    explicit ClickTable(const FormState& form) : form_(form) {}

    // A second handler for a name replaces the first.
    void Register(const QString& name, Handler handler);
    // Runs the handler of `name`; false when it has none or the button is disabled (a disabled
    // button cannot be pressed, whoever forwards the click).
    bool Press(const QString& name) const;

  private:
    const FormState& form_;
    QHash<QString, Handler> handlers_;
};

}  // namespace tqm
