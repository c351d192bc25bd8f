#pragma once

#include <QString>

namespace tqm {

// Modal message boxes. Show returns once the user has closed the box (OK).
class Dialogs {
  public:
    enum class Icon { None, Information, Warning, Critical };
    virtual ~Dialogs() = default;
    // An empty title shows the application's title.
    virtual void Show(Icon icon, const QString& text, const QString& title = QString()) = 0;
};

}  // namespace tqm
