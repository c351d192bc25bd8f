#include "window/form_state.h"

#include <QMutex>
#include <QMutexLocker>
#include <utility>

namespace tqm {

namespace {

int LineBreaks(const QString& text) {
    return int(text.count(QLatin1Char('\n')));
}

// Drops lines from the front until at most `limit` line breaks are left. Qt 6 removes from the
// front of a string by moving its start, so the cost is that of finding the breaks.
void KeepLastLines(ControlState& s) {
    if (s.lineLimit <= 0 || s.lineBreaks <= s.lineLimit)
        return;
    qsizetype cut = -1;
    for (int drop = s.lineBreaks - s.lineLimit; drop > 0; --drop)
        cut = s.text.indexOf(QLatin1Char('\n'), cut + 1);
    s.text.remove(0, cut + 1);
    s.lineBreaks = s.lineLimit;
}

QMutex unknownMutex;
QStringList& Unknown() {
    static QStringList names;
    return names;
}

}  // namespace

void ReportUnknownControl(const QString& name) {
    const QMutexLocker lock(&unknownMutex);
    if (Unknown().contains(name))
        return;
    Unknown() << name;
    qCritical("no control is named \"%s\": a misspelt name in the code or a table",
              qUtf8Printable(name));
}

QStringList UnknownControlNames() {
    const QMutexLocker lock(&unknownMutex);
    return Unknown();
}

QStringList TakeUnknownControlNames() {
    const QMutexLocker lock(&unknownMutex);
    return std::exchange(Unknown(), {});
}

FormState::FormState(const std::vector<ControlSpec>& controls) {
    for (const ControlSpec& c : controls) {
        ControlState s;
        // The window's language is the application's when the window is made.
        s.text = TrControl(c.parent, c.text);
        for (const QString& item : c.items)
            s.items << TrControl(c.parent, item);
        s.visible = c.visible;
        if (c.kind == ControlKind::Oval)
            s.fillColour = c.fillColour.bgr;
        controls_.insert(c.name, s);
        kinds_.insert(c.name, c.kind);
    }
}

const ControlState& FormState::get(const QString& name) const {
    static const ControlState none;
    const auto it = controls_.constFind(name);
    if (it == controls_.constEnd()) {
        ReportUnknownControl(name);
        return none;
    }
    return *it;
}

bool FormState::Known(const QString& name) const {
    if (has(name))
        return true;
    ReportUnknownControl(name);
    return false;
}

ControlState& FormState::at(const QString& name) {
    return controls_[name];
}

void FormState::setText(const QString& name, const QString& text) {
    if (!Known(name))
        return;
    ControlState& s = at(name);
    const ControlKind kind = kinds_.value(name);
    if (kind == ControlKind::List) {
        // A drop-down list shows only its own entries: a text selects the entry that reads so.
        setListIndex(name, int(s.items.indexOf(text)));
        return;
    }
    const int oldIndex = s.listIndex;
    if (kind == ControlKind::Combo) {
        // Text put into a combo by the program is not a pick from its list.
        s.listIndex = -1;
        s.picked = false;
    }
    if (s.text == text && oldIndex == s.listIndex)
        return;
    s.text = text;
    if (s.lineLimit > 0) {
        s.lineBreaks = LineBreaks(s.text);
        KeepLastLines(s);
    }
    Changed.raise(name);
    if (oldIndex != s.listIndex)
        SelectionChanged.raise(name);
}

void FormState::setListIndex(const QString& name, int index) {
    if (!Known(name))
        return;
    ControlState& s = at(name);
    if (index < 0 || index >= s.items.size())
        index = -1;
    const ControlState before = s;
    s.listIndex = index;
    if (index >= 0) {
        s.text = s.items.at(index);
        s.picked = true;
    } else {
        // A combo that selects nothing shows nothing, as a list does: an entry left standing
        // in its box would read as the module's value while the set button refuses it.
        s.picked = false;
        s.text.clear();
    }
    if (s.text != before.text || s.picked != before.picked || index != before.listIndex)
        Changed.raise(name);
    if (index != before.listIndex)
        SelectionChanged.raise(name);
}

void FormState::setItems(const QString& name, const QStringList& items) {
    if (!Known(name))
        return;
    ControlState& s = at(name);
    const int oldIndex = s.listIndex;
    s.items = items;
    s.itemToolTips.clear();
    s.listIndex = -1;
    s.picked = false;
    if (kinds_.value(name) != ControlKind::Combo)
        s.text.clear();
    Changed.raise(name);
    if (oldIndex != -1)
        SelectionChanged.raise(name);
}

void FormState::setItemToolTips(const QString& name, const QStringList& tips) {
    if (!Known(name))
        return;
    at(name).itemToolTips = tips;
    Changed.raise(name);
}

void FormState::ReplaceItems(const QString& name, const QStringList& items,
                             const QStringList& tips) {
    if (!Known(name))
        return;
    ControlState& s = at(name);
    const int oldIndex = s.listIndex;
    const QString selected =
        oldIndex >= 0 && oldIndex < s.items.size() ? s.items.at(oldIndex) : QString();
    if (s.items == items && s.itemToolTips == tips)
        return;
    s.items = items;
    s.itemToolTips = tips;
    s.listIndex = selected.isEmpty() ? -1 : int(items.indexOf(selected));
    if (s.listIndex < 0) {
        s.picked = false;
        if (kinds_.value(name) != ControlKind::Combo)
            s.text.clear();
    }
    Changed.raise(name);
    if (oldIndex != -1 && s.listIndex == -1)
        SelectionChanged.raise(name);
}

void FormState::setEnabled(const QString& name, bool on) {
    if (!Known(name) || at(name).enabled == on)
        return;
    at(name).enabled = on;
    Changed.raise(name);
}

void FormState::setVisible(const QString& name, bool on) {
    if (!Known(name) || at(name).visible == on)
        return;
    at(name).visible = on;
    Changed.raise(name);
}

void FormState::setFillColour(const QString& name, std::uint32_t bgr) {
    if (!Known(name) || at(name).fillColour == bgr)
        return;
    at(name).fillColour = bgr;
    Changed.raise(name);
}

void FormState::AppendText(const QString& name, const QString& chunk) {
    if (!Known(name))
        return;
    // QString grows its buffer geometrically, so appending is amortised constant time as long
    // as nobody holds a copy of the text (a copy would make the next append detach and copy).
    ControlState& s = at(name);
    s.text.append(chunk);
    if (s.lineLimit > 0) {
        s.lineBreaks += LineBreaks(chunk);
        KeepLastLines(s);
    }
    Appended.raise(name, chunk);
}

void FormState::setLineLimit(const QString& name, int lines) {
    if (!Known(name))
        return;
    ControlState& s = at(name);
    s.lineLimit = lines > 0 ? lines : 0;
    s.lineBreaks = LineBreaks(s.text);
    if (s.lineBreaks > s.lineLimit && s.lineLimit > 0) {
        KeepLastLines(s);
        Changed.raise(name);
    }
}

void FormState::UserTyped(const QString& name, const QString& text) {
    if (!Known(name))
        return;
    switch (kinds_.value(name)) {
        case ControlKind::List:
            return;  // accepts only its own entries, which come by UserPicked
        case ControlKind::Combo:
        case ControlKind::TextBox:
            setText(name, text);
            return;
        default:
            return;
    }
}

void FormState::UserPicked(const QString& name, int index) {
    if (!Known(name))
        return;
    const ControlKind kind = kinds_.value(name, ControlKind::Label);
    if (kind != ControlKind::List && kind != ControlKind::Combo)
        return;
    setListIndex(name, index);
}

}  // namespace tqm
