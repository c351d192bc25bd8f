#include "window/click_table.h"

#include <utility>

#include "window/form_state.h"

namespace tqm {

void ClickTable::Register(const QString& name, Handler handler) {
    // Every piece registers its buttons when the window is put together, so a misspelt name
    // shows at start-up.
    if (!form_.has(name))
        ReportUnknownControl(name);
    handlers_[name] = std::move(handler);
}

bool ClickTable::Press(const QString& name) const {
    if (!form_.has(name)) {
        ReportUnknownControl(name);
        return false;
    }
    if (!form_.enabled(name))
        return false;
    const auto it = handlers_.constFind(name);
    if (it == handlers_.constEnd())
        return false;
    // A copy: the handler may register or replace handlers while it runs.
    const Handler handler = *it;
    handler();
    return true;
}

}  // namespace tqm
