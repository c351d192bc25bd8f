/*
 * Joins the parameter controls to the request cycle through two tables. A click runs Press, which
 * may set the request kind and prepare the control, then sends the text CommandText builds; a
 * reply comes back to Decode through the rule registered for the kind in force. RequestKind is
 * thus the one link between a request and how its answer is shown. Tenths readings also share the
 * last value read, which stands in when a reply is too short.
 */
#include "config/parameter_groups.h"
#include "config/control_names.h"

#include <QCoreApplication>

#include "config/click_table.h"
#include "config/dialogs.h"
#include "config/form_state.h"
#include "config/group_tables.h"
#include "config/group_values.h"
#include "config/request_cycle.h"
#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

// The module's baud list offers 43000, which no PC port runs at; 9600 is the module's default.
constexpr int kUnsupportedBaudEntry = 8;
constexpr int kFallbackBaudEntry = 5;

QString Name(const char* name) {
    return name ? QString::fromLatin1(name) : QString();
}

// The second byte of a Modbus RTU frame is the function code, and an exception sets its top bit:
// 0x03 comes back as 0x83.
bool IsExceptionReply(const Bytes& frame) {
    return frame.size() > 1 && (frame[1] & 0x80) != 0;
}

}  // namespace

ParameterGroups::ParameterGroups(FormState& form, ClickTable& clicks, RequestCycle& requests,
                                 Dialogs& dialogs, FirmwareCodes codes)
    : form_(form), requests_(requests), dialogs_(dialogs), codes_(codes) {
    // The handlers keep a reference to the row, not a copy, so the table must outlive them.
    for (const ButtonRow& row : GroupButtons())
        clicks.Register(Name(row.button), [this, &row] { Press(row); });
    // The request cycle holds one rule per kind, so of two rows with the same kind the later one
    // wins.
    for (const DecodeRow& row : GroupDecoding())
        requests_.setDecodeRule(row.kind, [this, &row](const Bytes& frame) { Decode(row, frame); });
    selectionConn_ = form_.SelectionChanged.connect([this](const QString& name) {
        if (name == names::kBt)
            GuardBaudList();
    });
}

ParameterGroups::~ParameterGroups() {
    form_.SelectionChanged.disconnect(selectionConn_);
}

void ParameterGroups::FocusLeft(const QString& name) {
    if (name == names::kBt)
        GuardBaudList();
}

// Moving the list to entry 5 may raise SelectionChanged again; the second pass then finds 5, not
// 8, and ends there.
void ParameterGroups::GuardBaudList() {
    if (form_.listIndex(names::kBt) == kUnsupportedBaudEntry)
        form_.setListIndex(names::kBt, kFallbackBaudEntry);
}

bool ParameterGroups::HasPick(const QString& name) const {
    if (form_.listIndex(name) < 0)
        return false;
    // A combo's text may have been typed; only an entry picked from its list names a value.
    const ControlSpec* spec = FindControl(name);
    // A control without a spec, or one that is no combo, needs only a selected entry.
    return !spec || spec->kind != ControlKind::Combo || form_.picked(name);
}

void ParameterGroups::Press(const ButtonRow& row) {
    FormState& f = form_;
    const QString control = Name(row.control);

    // Checked before anything is changed: a refused press leaves the request kind and the control
    // as they were.
    if (row.value == ValueRule::ListPosition && !HasPick(control)) {
        dialogs_.Show(Dialogs::Icon::None, TrMain(kSelectFirstText));
        return;
    }
    // Set before the send, because SendCommand falls back to kLogOnly when the frame cannot go
    // out; setting the kind afterwards would undo that.
    if (row.kind != kKeepKind)
        requests_.RequestKind = row.kind;
    // Runs before CommandText, which reads the same control: a row that both clears a control and
    // sends its value would send the cleared state.
    switch (row.prepare) {
        case Prepare::Nothing:
            break;
        case Prepare::BlankText:
            f.setText(control, QStringLiteral(" "));
            break;
        case Prepare::SelectNothing:
            f.setListIndex(control, -1);
            break;
        case Prepare::ButtonFaceFill:
            f.setFillColour(control, kButtonFaceColour);
            break;
        case Prepare::ZeroText:
            f.setText(control, QStringLiteral("0"));
            break;
    }
    // A row without a command ends here, having only set the kind and prepared its control.
    if (!row.command)
        return;

    // The kind and the blanking above stay when the text cannot be built: the boxes show what
    // was asked, and the technician corrects the number and presses again.
    const std::optional<QString> text = CommandText(row);
    // SendCommand returns false only for text it cannot frame. A closed port or a failed send
    // returns true, so neither brings up the invalid number message.
    if (!text || !requests_.SendCommand(*text))
        dialogs_.Show(Dialogs::Icon::Information, TrMain(kInvalidNumberText));
}

// Joins station address, command and value, in that order. Gives nullopt as soon as the address or
// the value cannot be converted, so no partial command is sent.
std::optional<QString> ParameterGroups::CommandText(const ButtonRow& row) const {
    const FormState& f = form_;
    const std::optional<std::uint8_t> address = TextToStation(f.text(names::kSlaveaddr));
    if (!address)
        return std::nullopt;
    QString text = HexByte(double(*address)).value_or(QString()) + QLatin1String(row.command);
    const QString control = Name(row.control);
    switch (row.value) {
        case ValueRule::None:
            break;
        // Sends the position counted from 0, not the entry's text: the third entry goes out as 2.
        // Press has already turned away a list without a selection.
        case ValueRule::ListPosition: {
            const std::optional<QString> position = HexByte(double(f.listIndex(control)));
            if (!position)
                return std::nullopt;
            text += *position;
            break;
        }
        case ValueRule::Word: {
            const std::optional<std::int16_t> v = TextToWord(f.text(control));
            if (!v)
                return std::nullopt;
            text += WordHexBytes(*v);
            break;
        }
        case ValueRule::TenfoldWord: {
            const std::optional<std::int16_t> v = TextToTenfoldWord(f.text(control));
            if (!v)
                return std::nullopt;
            text += WordHexBytes(*v);
            break;
        }
        case ValueRule::StationAddress: {
            const std::optional<std::int32_t> v = TextToLong(f.text(control));
            if (!v)
                return std::nullopt;
            text += StationAddressHexBytes(*v);
            break;
        }
        case ValueRule::ResetCode:
            text += WordHexBytes(static_cast<std::int16_t>(codes_.resetCode));
            break;
        case ValueRule::RestartCode:
            text += WordHexBytes(static_cast<std::int16_t>(codes_.restartCode));
            break;
    }
    return text;
}

void ParameterGroups::Decode(const DecodeRow& row, const Bytes& frame) {
    // An exception reply carries an error code and its CRC where a value would stand; showing
    // those bytes as a reading would pass a refusal off as a value. The log line tells the code.
    if (IsExceptionReply(frame))
        return;
    // Only the last index is tested, so a row's first must not exceed its last. With last = 4 the
    // frame needs at least 5 bytes.
    const bool complete = frame.size() > std::size_t(row.last);
    const QString control = Name(row.control);
    FormState& f = form_;

    // Handled ahead of the completeness check below, since these two show the remembered value
    // even for a short frame; the other kinds leave their control untouched.
    if (row.how == Shown::Tenths || row.how == Shown::Temperature) {
        if (complete)
            byte_to_Integer(lastTenths_, frame[row.first], frame[row.last]);
        ShowTenths(row, lastTenths_);
        return;
    }
    if (!complete)
        return;
    const std::uint8_t hi = frame[row.first];
    const std::uint8_t lo = frame[row.last];
    switch (row.how) {
        case Shown::Word:
            // Unsigned, high byte first: 0x01 and 0x2C give 1 * 256 + 44 = 300.
            f.setText(control, QString::number(hi * 256 + lo));
            break;
        case Shown::SignedWord:
            // The 16 bits are read as two's complement: 0xFF and 0x9C give -100, where Word would
            // show 65436.
            f.setText(control, QString::number(std::int16_t(std::uint16_t(hi << 8 | lo))));
            break;
        case Shown::ListEntry:
            // A value the list lacks leaves it as it is: after a read, without a selection.
            if (lo < f.listCount(control))
                f.setListIndex(control, lo);
            break;
        case Shown::Indicator:
            f.setFillColour(control, IndicatorColour(lo));
            break;
        case Shown::ResetEcho:
            // Both bytes must match the reset code; any other echo shows no message.
            if (hi == (codes_.resetCode >> 8) && lo == (codes_.resetCode & 0xFF))
                dialogs_.Show(Dialogs::Icon::None, TrMain(kResetDoneText));
            break;
        // Already dealt with above; listed so that the switch names these values too.
        case Shown::Tenths:
        case Shown::Temperature:
            break;
    }
}

void ParameterGroups::ShowTenths(const DecodeRow& row, float tenths) {
    const QString control = Name(row.control);
    // Compared as the raw register value, before TenthsText formats it. A 16-bit integer fits a
    // float exactly, so == is reliable. An offset with the same raw value is still shown as a
    // number.
    if (row.how == Shown::Temperature && tenths == float(kSensorErrorTenths))
        form_.setText(control, QCoreApplication::translate("frmMain", "错误"));
    else
        form_.setText(control, TenthsText(tenths));
}

}  // namespace tqm
