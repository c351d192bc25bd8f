#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace tqm {

// The window's buttons by control name: each piece of the window registers the handlers of its
// own buttons here, and a click reaches its handler through this table.
class ClickTable {
  public:
    using Handler = std::function<void()>;

    // A second handler for a name replaces the first.
    void Register(const QString& name, Handler handler);
    // Runs the handler of `name`; false when it has none.
    bool Press(const QString& name) const;

  private:
    QHash<QString, Handler> handlers_;
};

}  // namespace tqm
