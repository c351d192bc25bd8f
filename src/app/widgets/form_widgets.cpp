#include "app/widgets/form_widgets.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include "app/widgets/app_fonts.h"
#include "app/widgets/bgr_colour.h"
#include "app/widgets/oval_widget.h"
#include "app/widgets/twips.h"
#include "window/port_panel.h"

namespace tqm {

namespace {

Qt::Alignment HorizontalAlignment(TextAlign align) {
    switch (align) {
        case TextAlign::Center:
            return Qt::AlignHCenter;
        case TextAlign::Right:
            return Qt::AlignRight;
        case TextAlign::Left:
            break;
    }
    return Qt::AlignLeft;
}

QStringList ItemsOf(const QComboBox* box) {
    QStringList items;
    items.reserve(box->count());
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// A text box shows "\r\n" as one line break; so does the document of the monitor.
QString AsDocumentText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Below this size a same-length replacement of the monitor's text is found by comparing the
// texts; above it only a change of length counts (the logic only ever replaces the whole
// monitor text by clearing it to one space).
constexpr qsizetype kCompareMonitorUpTo = 4096;

}  // namespace

FormWidgets::FormWidgets(QWidget* window, frmMainLogic& logic, const std::vector<ControlSpec>& rows)
    : QObject(window), window_(window), logic_(logic) {
    for (const ControlSpec& row : rows) {
        QWidget* parent = row.parent.isEmpty() ? window_ : widgets_.value(row.parent, window_);
        QWidget* w = Create(row, parent);
        // A box whose logic keeps only its last lines shows as many, by the document's own
        // block limit (the block after the last line break counts as one).
        const int lineLimit = logic_.form().get(row.name).lineLimit;
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w); edit && lineLimit > 0)
            edit->setMaximumBlockCount(lineLimit + 1);
        Bound b;
        b.row = &row;
        b.widget = w;
        bound_.insert(row.name, b);
        widgets_.insert(row.name, w);
        names_.insert(w, row.name);
        ConnectUser(bound_[row.name]);
    }
    PlaceAll(LogicalDpi(window_));
    for (auto it = bound_.begin(); it != bound_.end(); ++it)
        Mirror(it.key());

    FormState& form = logic_.form();
    changedConn_ = form.Changed.connect([this](const QString& name) { Mirror(name); });
    selectionConn_ = form.SelectionChanged.connect([this](const QString& name) { Mirror(name); });
    appendedConn_ = form.Appended.connect(
        [this](const QString& name, const QString& chunk) { MirrorAppend(name, chunk); });
}

FormWidgets::~FormWidgets() {
    FormState& form = logic_.form();
    form.Changed.disconnect(changedConn_);
    form.SelectionChanged.disconnect(selectionConn_);
    form.Appended.disconnect(appendedConn_);
}

QWidget* FormWidgets::Create(const ControlSpec& row, QWidget* parent) {
    QWidget* w = nullptr;
    switch (row.kind) {
        case ControlKind::Frame:
            w = new QGroupBox(row.text, parent);
            break;
        case ControlKind::Label:
            w = CreateLabel(row, parent);
            break;
        case ControlKind::Button:
            w = new QPushButton(row.text, parent);
            break;
        case ControlKind::TextBox:
            w = CreateTextBox(row, parent);
            break;
        case ControlKind::List: {
            auto* box = new QComboBox(parent);
            box->setEditable(false);
            box->setMaxVisibleItems(12);
            w = box;
            break;
        }
        case ControlKind::Combo:
            w = CreateCombo(parent);
            break;
        case ControlKind::Oval:
            w = new OvalWidget(parent);
            break;
    }
    w->setObjectName(row.name);
    w->setFont(ToolFont(row.fontSize > 0 ? row.fontSize : kFrmMainFontSize, row.bold));
    if (!row.toolTip.isEmpty())
        w->setToolTip(TrControl(row.parent, row.toolTip));
    return w;
}

QWidget* FormWidgets::CreateLabel(const ControlSpec& row, QWidget* parent) {
    auto* label = new QLabel(row.text, parent);
    label->setAlignment(HorizontalAlignment(row.align) | Qt::AlignTop);
    label->setWordWrap(true);
    if (row.foreColour.role != ColourRole::Fixed || row.foreColour.bgr != 0) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, FromRole(row.foreColour, pal));
        label->setPalette(pal);
    }
    return label;
}

QWidget* FormWidgets::CreateTextBox(const ControlSpec& row, QWidget* parent) {
    if (!row.multiline) {
        auto* edit = new QLineEdit(parent);
        edit->setAlignment(HorizontalAlignment(row.align) | Qt::AlignVCenter);
        return edit;
    }
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(row.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAsNeeded);
    // The caret shows where the next line goes, as in the box it stands for.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return edit;
}

QWidget* FormWidgets::CreateCombo(QWidget* parent) {
    auto* box = new QComboBox(parent);
    // Enter, or the focus leaving the box, makes QComboBox select an entry that reads like the
    // typed text and raise activated() as if it had been picked. Typed text is never a pick:
    // handlers on the line edit, connected before the combo's own and after them, mark the
    // moment the combo acts on finished typing.
    auto* edit = new QLineEdit(box);
    connect(edit, &QLineEdit::returnPressed, this, [this, box] { finishingTyping_ = box; });
    connect(edit, &QLineEdit::editingFinished, this, [this, box] { finishingTyping_ = box; });
    box->setLineEdit(edit);
    connect(edit, &QLineEdit::returnPressed, this, [this] { finishingTyping_ = nullptr; });
    connect(edit, &QLineEdit::editingFinished, this, [this] { finishingTyping_ = nullptr; });
    // Typed text must stay typed text: it never becomes an entry, nor is it completed into one
    // (only an entry picked from the list counts as a choice).
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    return box;
}

void FormWidgets::PlaceAll(double dpi) {
    for (const Bound& b : std::as_const(bound_)) {
        const ControlSpec& r = *b.row;
        b.widget->setGeometry(TwipsToPixels(r.left, r.top, r.width, r.height, dpi));
    }
}

void FormWidgets::ConnectUser(Bound& b) {
    const QString name = b.row->name;
    FormState& form = logic_.form();
    switch (b.row->kind) {
        case ControlKind::Button:
            connect(static_cast<QPushButton*>(b.widget), &QPushButton::clicked, this,
                    [this, name] { logic_.Click(name); });
            break;
        case ControlKind::TextBox:
            if (auto* edit = qobject_cast<QLineEdit*>(b.widget)) {
                connect(edit, &QLineEdit::textEdited, this,
                        [&form, name](const QString& text) { form.UserTyped(name, text); });
            }
            break;
        case ControlKind::List:
        case ControlKind::Combo: {
            auto* box = static_cast<QComboBox*>(b.widget);
            connect(box, &QComboBox::activated, this, [this, &form, box, name](int index) {
                if (box != finishingTyping_) {
                    form.UserPicked(name, index);
                    return;
                }
                // The combo matched typed text to an entry: the form keeps the typed text,
                // and the widget is put back to what the form holds (no entry selected).
                Mirror(name);
            });
            if (QLineEdit* edit = box->lineEdit()) {
                connect(edit, &QLineEdit::textEdited, this,
                        [&form, name](const QString& text) { form.UserTyped(name, text); });
            }
            break;
        }
        default:
            break;
    }
    if (b.row->kind != ControlKind::Frame && b.row->kind != ControlKind::Label &&
        b.row->kind != ControlKind::Oval)
        b.widget->installEventFilter(this);
}

bool FormWidgets::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Opening a drop-down moves the focus into its popup; the control has not been left.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const auto it = names_.constFind(watched);
        if (reason != Qt::PopupFocusReason && it != names_.constEnd()) {
            // A copy: the handlers below may change the map it came from.
            const QString name = *it;  // NOLINT(performance-unnecessary-copy-initialization)
            logic_.FocusLeft(name);
            emit focusLeft(name);
        }
    }
    return QObject::eventFilter(watched, event);
}

void FormWidgets::Mirror(const QString& name) {
    const auto it = bound_.find(name);
    if (it == bound_.end())
        return;
    Bound& b = *it;
    const ControlState& s = logic_.form().get(name);
    if (b.widget->isEnabled() != s.enabled)
        b.widget->setEnabled(s.enabled);
    if (b.widget->isVisibleTo(b.widget->parentWidget()) != s.visible)
        b.widget->setVisible(s.visible);

    switch (b.row->kind) {
        case ControlKind::Frame:
            static_cast<QGroupBox*>(b.widget)->setTitle(s.text);
            break;
        case ControlKind::Label:
            static_cast<QLabel*>(b.widget)->setText(s.text);
            break;
        case ControlKind::Button:
            static_cast<QPushButton*>(b.widget)->setText(s.text);
            break;
        case ControlKind::TextBox:
            MirrorText(b);
            break;
        case ControlKind::List:
        case ControlKind::Combo:
            MirrorList(b);
            break;
        case ControlKind::Oval:
            MirrorOval(b);
            break;
    }
}

void FormWidgets::MirrorText(Bound& b) {
    const ControlState& s = logic_.form().get(b.row->name);
    if (auto* edit = qobject_cast<QLineEdit*>(b.widget)) {
        if (edit->text() != s.text)
            edit->setText(s.text);
        return;
    }
    auto* edit = static_cast<QPlainTextEdit*>(b.widget);
    bool replace = b.shownTextSize != s.text.size();
    if (!replace && s.text.size() <= kCompareMonitorUpTo)
        replace = edit->toPlainText() != AsDocumentText(s.text);
    if (!replace)
        return;
    edit->setPlainText(s.text);
    b.shownTextSize = s.text.size();
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
}

void FormWidgets::MirrorAppend(const QString& name, const QString& chunk) {
    const auto it = bound_.find(name);
    if (it == bound_.end())
        return;
    Bound& b = *it;
    if (auto* edit = qobject_cast<QPlainTextEdit*>(b.widget)) {
        // The view follows the end only while it shows the end: a technician reading back (or
        // selecting, to copy) keeps the lines and the selection where they are.
        QScrollBar* bar = edit->verticalScrollBar();
        const bool following = bar->value() >= bar->maximum();
        // The first line shown, held by a cursor that moves with the text when the oldest
        // lines leave the front of the document.
        QTextCursor top;
        int intoTop = 0;
        if (!following) {
            top = edit->cursorForPosition(QPoint(0, 0));
            top.movePosition(QTextCursor::StartOfBlock);
            intoTop = bar->value() - top.block().firstLineNumber();
        }
        // Only the new chunk goes into the document, at its end: the cost of a line does not
        // grow with the length of the session.
        QTextCursor end(edit->document());
        end.movePosition(QTextCursor::End);
        end.insertText(chunk);
        if (following) {
            // The caret shows where the next line goes, unless it marks a selection.
            if (!edit->textCursor().hasSelection())
                edit->setTextCursor(end);
            bar->setValue(bar->maximum());
        } else {
            bar->setValue(top.block().firstLineNumber() + intoTop);
        }
        // The logic may have dropped its oldest lines as the document did.
        b.shownTextSize = logic_.form().get(name).text.size();
    } else {
        Mirror(name);
    }
}

void FormWidgets::MirrorList(Bound& b) {
    auto* box = static_cast<QComboBox*>(b.widget);
    const ControlState& s = logic_.form().get(b.row->name);
    const QSignalBlocker block(box);
    if (ItemsOf(box) != s.items) {
        box->clear();
        box->addItems(s.items);
    }
    for (int i = 0; i < box->count(); ++i) {
        const QString tip = i < s.itemToolTips.size() ? s.itemToolTips.at(i) : QString();
        if (box->itemData(i, Qt::ToolTipRole).toString() != tip)
            box->setItemData(i, tip.isEmpty() ? QVariant() : QVariant(tip), Qt::ToolTipRole);
    }
    if (box->currentIndex() != s.listIndex)
        box->setCurrentIndex(s.listIndex);
    if (box->isEditable() && box->currentText() != s.text)
        box->setEditText(s.text);
    // A list without a tool tip of its own shows the chosen entry's (the port's device).
    if (b.row->toolTip.isEmpty()) {
        const QString tip = s.listIndex >= 0 && s.listIndex < s.itemToolTips.size()
                                ? s.itemToolTips.at(s.listIndex)
                                : QString();
        if (box->toolTip() != tip)
            box->setToolTip(tip);
    }
}

void FormWidgets::MirrorOval(Bound& b) {
    auto* oval = static_cast<OvalWidget*>(b.widget);
    const ControlState& s = logic_.form().get(b.row->name);
    if (b.fillFromRole && s.fillColour != b.row->fillColour.bgr)
        b.fillFromRole = false;
    const QPalette& pal = window_->palette();
    const QColor fill =
        b.fillFromRole ? FromRole(b.row->fillColour, pal) : FromBgr(s.fillColour, pal);
    oval->setColours(fill, FromRole(b.row->borderColour, pal));
}

}  // namespace tqm
