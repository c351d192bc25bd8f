#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "serial/event.h"
#include "window/control_spec.h"

namespace tqm {

// What a control of the main window holds now. The window's logic reads and writes only this;
// the widget layer mirrors it both ways, so everything but painting is testable headless.
struct ControlState {
    QString text;
    QStringList items;
    QStringList itemToolTips;  // lists: a tool tip per entry (may be shorter than items)
    int listIndex = -1;        // lists and combos: selected entry, -1 none
    bool picked = false;       // combos: the text came from picking an entry, not from typing
    bool enabled = true;
    bool visible = true;
    std::uint32_t fillColour = 0;  // ovals, 0x00BBGGRR
    // Text boxes with a line limit: line breaks in text, and the most kept (0: no limit).
    int lineBreaks = 0;
    int lineLimit = 0;
};

// A control name that no form holds is a misspelling in the code or in a table, not something to
// skip quietly: it is reported once (qCritical) and kept, so that every test fails on one (the
// tests' listener, tests/support) and a start-up with one says so.
void ReportUnknownControl(const QString& name);
QStringList UnknownControlNames();
// Returns the names reported so far and forgets them (a test that uses one on purpose).
QStringList TakeUnknownControlNames();

class FormState {
  public:
    // Starts every control of the table with its initial text, items and visibility.
    explicit FormState(const std::vector<ControlSpec>& controls);

    bool has(const QString& name) const { return controls_.contains(name); }
    const ControlState& get(const QString& name) const;

    QString text(const QString& name) const { return get(name).text; }
    int listIndex(const QString& name) const { return get(name).listIndex; }
    int listCount(const QString& name) const { return int(get(name).items.size()); }
    bool picked(const QString& name) const { return get(name).picked; }
    bool enabled(const QString& name) const { return get(name).enabled; }
    bool visible(const QString& name) const { return get(name).visible; }
    std::uint32_t fillColour(const QString& name) const { return get(name).fillColour; }
    QStringList items(const QString& name) const { return get(name).items; }
    QStringList itemToolTips(const QString& name) const { return get(name).itemToolTips; }

    // Changes made by the program.
    void setText(const QString& name, const QString& text);
    // -1 selects nothing; an index outside the list selects nothing as well, and the control
    // then shows no text. For a combo the text becomes the entry's text and counts as picked.
    void setListIndex(const QString& name, int index);
    // Replaces the entries (and drops their tool tips); the list then selects nothing.
    void setItems(const QString& name, const QStringList& items);
    void setItemToolTips(const QString& name, const QStringList& tips);
    // Replaces the entries and their tool tips, keeping the selected entry (by its text) when
    // the new entries still hold it; otherwise the list selects nothing. SelectionChanged is
    // raised only when the selected entry is gone.
    void ReplaceItems(const QString& name, const QStringList& items, const QStringList& tips);
    void setEnabled(const QString& name, bool on);
    void setVisible(const QString& name, bool on);
    void setFillColour(const QString& name, std::uint32_t bgr);
    // Appends to a text box without rewriting it (the monitor box grows all day). With a line
    // limit the oldest lines beyond it are dropped, quietly: the widget's own block limit
    // drops the same lines from what it shows.
    void AppendText(const QString& name, const QString& chunk);
    // Keeps at most `lines` complete lines (ended by a line break) in a text box; 0: no limit.
    void setLineLimit(const QString& name, int lines);

    // Changes made by the user through the widgets.
    void UserTyped(const QString& name, const QString& text);  // text boxes and combos
    void UserPicked(const QString& name, int index);           // lists and combos

    // Raised after every change with the control's name; Appended carries the added chunk and
    // is raised instead of Changed for AppendText.
    Event<const QString&> Changed;
    Event<const QString&, const QString&> Appended;
    // Raised after a list's or combo's selection changed, by program or user, with its name.
    Event<const QString&> SelectionChanged;

  private:
    ControlState& at(const QString& name);
    // has(), reporting a name no control carries.
    bool Known(const QString& name) const;
    QHash<QString, ControlState> controls_;
    QHash<QString, ControlKind> kinds_;
};

}  // namespace tqm
