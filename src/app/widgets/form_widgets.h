#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <vector>

#include "window/control_spec.h"

class QWidget;

namespace tqm {

class frmMainLogic;

// The widgets of the main window, made from the rows of FrmMainControls() and kept in step
// with the window's FormState both ways: program changes are mirrored onto the widgets, and
// the user's typing, picks, clicks and focus changes are passed to the logic. No control is
// written by hand here; a new row is a new widget.
class FormWidgets : public QObject {
    Q_OBJECT
  public:
    FormWidgets(QWidget* window, frmMainLogic& logic, const std::vector<ControlSpec>& rows);
    ~FormWidgets() override;

    QWidget* widget(const QString& name) const { return widgets_.value(name); }
    // Places every control again for a new logical DPI.
    void PlaceAll(double dpi);

  signals:
    // The keyboard focus left a control; the logic has been told already.
    void focusLeft(const QString& name);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Bound {
        const ControlSpec* row = nullptr;
        QWidget* widget = nullptr;
        // The monitor's text size as shown, so a change that is not an append is noticed
        // without holding a copy of the text.
        qsizetype shownTextSize = -1;
        // Ovals keep their row's system colour until the logic first paints them.
        bool fillFromRole = true;
    };

    QWidget* Create(const ControlSpec& row, QWidget* parent);
    static QWidget* CreateLabel(const ControlSpec& row, QWidget* parent);
    static QWidget* CreateTextBox(const ControlSpec& row, QWidget* parent);
    QWidget* CreateCombo(QWidget* parent);
    void ConnectUser(Bound& b);
    void Mirror(const QString& name);
    void MirrorAppend(const QString& name, const QString& chunk);
    void MirrorList(Bound& b);
    void MirrorText(Bound& b);
    void MirrorOval(Bound& b);

    QWidget* window_;
    frmMainLogic& logic_;
    QHash<QString, Bound> bound_;
    QHash<QString, QWidget*> widgets_;
    QHash<QObject*, QString> names_;
    // The combo whose line edit is finishing typed text (Enter, focus out) right now.
    QObject* finishingTyping_ = nullptr;
    int changedConn_ = 0;
    int appendedConn_ = 0;
    int selectionConn_ = 0;
    bool mirroring_ = false;
};

}  // namespace tqm
