/*
 * Clicks every button of the parameter groups and holds the result against a request worked out
 * here. Parse turns the input into Inputs once; then, for each row of GroupButtons, Apply sets the
 * controls, ExpectedFrame works out the bytes, the window gets the click, and the frames on the
 * fake port, the new monitor text and the dialogs are compared with what was due. One window and
 * one form serve all rows, so the order within a round matters: baselines are taken after Apply,
 * and the line is cleared before the next click. Findings gathers the mismatches, so one bad
 * button does not hide the next.
 */
#include "tests/fuzz/harness/command_text_harness.h"

#include <QByteArray>
#include <QList>

#include "settings/firmware_code_file.h"
#include "support/fakes.h"
#include "support/virtual_time.h"
#include "tests/fuzz/harness/oracle.h"
#include "tests/fuzz/harness/window_on_com1.h"
#include "window/control_spec.h"
#include "window/group_tables.h"
#include "window/group_values.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"

namespace tqm::fuzz {

namespace {

constexpr int kPort = WindowOnCom1::kPort;
// A request and the quiet after it at 115200 baud: well under 5 ms.
constexpr std::uint64_t kLineQuietMs = 5;
// The order here is the order of the input's fields, and Inputs is indexed the same way. The loops
// below count to 5, 6 and 2 by hand, so a new name also needs its loop and the later field numbers
// moved.
const char* const kTextBoxes[] = {"Slaveaddr", "fhGPRSaddr", "just1", "zhsj", "SNEDTIME"};
const char* const kLists[] = {"bt", "usart_PS", "usart_stop", "LEDMS", "sensor_TYPE", "protocol"};
const char* const kTypedCombos[] = {"LEDMS", "protocol"};

// The boxes and picks of one input.
struct Inputs {
    // An empty field is still a text and empties the box; nullopt stands only for a field the
    // input does not have.
    QList<std::optional<QString>> texts;  // per kTextBoxes
    QList<int> picks;                     // per kLists, -1 nothing
    QList<std::optional<QString>> typed;  // per kTypedCombos
};

Inputs Parse(const std::uint8_t* data, std::size_t size, const FormState& form) {
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    Inputs in;
    for (int i = 0; i < 5; ++i)
        in.texts << (i < fields.size() ? std::optional<QString>(QString::fromUtf8(fields[i]))
                                       : std::nullopt);
    const QByteArray picks = fields.size() > 5 ? fields[5] : QByteArray();
    for (int i = 0; i < 6; ++i) {
        const int count = form.listCount(QString::fromLatin1(kLists[i]));
        // A missing byte becomes count, which the next lines turn into "no pick".
        const int b = i < picks.size() ? static_cast<unsigned char>(picks[i]) : count;
        // There are count + 1 outcomes, the last being no pick, and larger bytes wrap round. With
        // 3 entries, byte 2 picks the last, 3 picks nothing and 4 picks the first again. An empty
        // list gives 0 % 1, again no pick.
        const int index = b % (count + 1);
        in.picks << (index == count ? -1 : index);
    }
    // Fields 0 to 4 are the boxes and 5 the picks, so the typed combo texts are fields 6 and 7.
    for (int i = 0; i < 2; ++i)
        in.typed << (6 + i < fields.size()
                         ? std::optional<QString>(QString::fromUtf8(fields[6 + i]))
                         : std::nullopt);
    return in;
}

void Apply(const Inputs& in, FormState& form) {
    for (int i = 0; i < 5; ++i) {
        const QString name = QString::fromLatin1(kTextBoxes[i]);
        const ControlSpec* spec = FindControl(name);
        // Without a field the control's starting text is typed back, since an earlier click may
        // have blanked the box.
        form.UserTyped(name, in.texts[i].value_or(spec ? spec->text : QString()));
    }
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(kLists[i]);
        // No pick has to be set explicitly, or the entry chosen before the previous click would
        // stay selected.
        if (in.picks[i] >= 0)
            form.UserPicked(name, in.picks[i]);
        else
            form.setListIndex(name, -1);
    }
    // LEDMS and protocol are in kLists too; typing comes after picking so that the pick does not
    // have the last word.
    for (int i = 0; i < 2; ++i)
        if (in.typed[i])
            form.UserTyped(QString::fromLatin1(kTypedCombos[i]), *in.typed[i]);
}

// The request a button must send, nullopt when a box does not hold a fitting number;
// `undecided` when the C library cannot tell (a number beyond double's range).
std::optional<Bytes> ExpectedFrame(const ButtonRow& row, const FormState& form, bool& undecided) {
    // Gathered with |= from the address and the value, so one number out of range is enough to
    // leave the outcome open.
    undecided = false;
    bool u = false;
    const auto addressNumber = BoxNumber(form.text(QStringLiteral("Slaveaddr")), u);
    undecided |= u;
    // A station is 0 (broadcast) to 255; anything else is refused, never cut to its low byte.
    const auto address = addressNumber ? RoundedWithin(*addressNumber, 0, 255) : std::nullopt;
    if (!address)
        return std::nullopt;
    // Station, function, register; then the value (a read's count of one).
    Bytes frame{static_cast<std::uint8_t>(*address), row.request.function,
                static_cast<std::uint8_t>(row.request.reg >> 8),
                static_cast<std::uint8_t>(row.request.reg & 0xFF)};
    const QString control = row.control ? QString::fromLatin1(row.control) : QString();
    // Appends the low 16 bits, high byte first: -128 goes out as FF 80, and 65535 as FF FF
    // although it passes through a signed type.
    auto word = [&frame](std::int64_t v) {
        const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        frame.push_back(static_cast<std::uint8_t>(bits >> 8));
        frame.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    };
    switch (row.value) {
        case ValueRule::None:
            word(row.request.value);
            break;
        case ValueRule::ListPosition:
            // The caller must have ruled out a list without a pick: an index of -1 would be cast
            // to FF here.
            frame.push_back(0x00);
            frame.push_back(static_cast<std::uint8_t>(form.listIndex(control)));
            break;
        case ValueRule::Typed: {
            // What the module takes in each register (its manual's ranges, written out here
            // apart from the tool's register table): a station 1 ... 247, the update time 1 ...
            // 65535 s, the interval 0 ... 65535 s, the offset -12.8 ... 12.7 degrees in tenths.
            std::int64_t min = 0;
            // The widest range a register can hold, narrowed below by register number.
            std::int64_t max = 0xFFFF;
            if (row.request.reg == 0x0001) {
                min = 1;
                max = 247;
            } else if (row.request.reg == 0x0002) {
                min = 1;
            } else if (row.request.reg == 0x0004) {
                min = -128;
                max = 127;
            }
            const auto n = BoxNumber(form.text(control), u);
            undecided |= u;
            if (!n)
                return std::nullopt;
            // The offset is kept in tenths of a degree.
            const double scaled = row.request.reg == 0x0004 ? *n * 10 : *n;
            // Scaling comes before rounding, so the tenths survive: 1.5 becomes 15, not 20. 12.75
            // gives 127.5, which is past 127 and is refused.
            const auto v = RoundedWithin(scaled, min, max);
            if (!v)
                return std::nullopt;
            word(*v);
            break;
        }
        case ValueRule::ResetCode:
            // The default codes are expected, so a window using any other code is reported as a
            // wrong frame.
            word(static_cast<std::int16_t>(kDefaultResetCode));
            break;
        case ValueRule::RestartCode:
            word(static_cast<std::int16_t>(kDefaultRestartCode));
            break;
    }
    return WithCrc(frame);
}

// For a combo a list index alone does not count as a pick: picked() must agree. For other
// controls, or a name without a spec, the index decides.
bool HasPick(const FormState& form, const QString& name) {
    const ControlSpec* spec = FindControl(name);
    return form.listIndex(name) >= 0 &&
           (!spec || spec->kind != ControlKind::Combo || form.picked(name));
}

}  // namespace

std::string RunCommandTexts(const std::uint8_t* data, std::size_t size) {
    Findings bad;
    WindowOnCom1 w;
    FormState& form = w.window.form();
    if (!w.open())
        return "the port did not open";

    // Parsed once, before any click, as the picks depend on the lengths of the window's lists.
    const Inputs in = Parse(data, size, form);
    const QString monitor = QStringLiteral("txtMonitor");
    for (const ButtonRow& row : GroupButtons()) {
        const QString button = QString::fromLatin1(row.button);
        const std::string who = std::string(row.button) + ": ";
        Apply(in, form);
        const QString control = row.control ? QString::fromLatin1(row.control) : QString();
        // Port and monitor keep growing over the rows; these baselines, taken after Apply, single
        // out what this click adds.
        const std::size_t writtenBefore = w.ports.written(kPort).size();
        const qsizetype monitorBefore = form.text(monitor).size();
        w.dialogs.shown.clear();

        const bool needsPick = row.value == ValueRule::ListPosition;
        const bool refused = needsPick && !HasPick(form, control);
        bool undecided = false;
        // Worked out before the click, because the click may blank the very box or selection the
        // frame is built from.
        const std::optional<Bytes> frame =
            refused || !row.request.sends ? std::nullopt : ExpectedFrame(row, form, undecided);
        w.window.Click(button);

        const auto& written = w.ports.written(kPort);
        const std::size_t sent = written.size() - writtenBefore;
        // Log and dialogs are copied before the Reset below, so nothing that cancelling shows or
        // logs is blamed on the button.
        const QString logged = form.text(monitor).mid(monitorBefore);
        const QStringList boxes = w.dialogs.texts();

        // Nothing waits on the line for the next button: no module answers here.
        w.window.requests().Reset(Outcome::Kind::Cancelled);
        w.sched.advance(kLineQuietMs);

        // Two cases with no request: a list without a pick, which must show the message, and a row
        // that sends nothing, which must show none.
        if (refused || !row.request.sends) {
            if (sent != 0 || !logged.isEmpty())
                bad.add(who + "sent without a value");
            const QStringList wanted =
                refused ? QStringList{QStringLiteral("请先选择\r\n")} : QStringList{};
            if (boxes != wanted)
                bad.add(who + "showed " + Str(boxes.join('|')));
            // A row that sends nothing still has an effect to check: its control must read 0
            // afterwards.
            if (!row.request.sends && form.text(control) != QStringLiteral("0"))
                bad.add(who + "left " + Str(control) + " at \"" + Str(form.text(control)) + "\"");
            continue;
        }

        // Checked ahead of the frame, so the control must be prepared even when the address is
        // then refused.
        switch (row.prepare) {
            case Prepare::BlankText:
                if (form.text(control) != QStringLiteral(" "))
                    bad.add(who + Str(control) + " not blanked");
                break;
            case Prepare::SelectNothing:
                if (form.listIndex(control) != -1)
                    bad.add(who + Str(control) + " still selects an entry");
                break;
            case Prepare::ButtonFaceFill:
                if (form.fillColour(control) != kButtonFaceColour)
                    bad.add(who + Str(control) + " not neutral");
                break;
            default:
                break;
        }
        // Either answer passes if it is consistent: a frame and no dialog, or a dialog and no
        // frame. Both together, or neither, fall through to the checks below.
        if (undecided && (sent == 0) == !boxes.isEmpty())
            continue;  // out of double's range: sending or refusing are both sound
        if (frame) {
            // back() is reached only when something was sent, so it is not called on an empty
            // list.
            if (sent != 1 || written.back() != *frame)
                bad.add(who + "sent " + std::to_string(sent) + " frames" +
                        (sent ? ", the last " + Str(written.back()) : std::string()) +
                        " instead of " + Str(*frame) + " for address \"" +
                        Str(form.text(QStringLiteral("Slaveaddr"))) + "\", value \"" +
                        Str(control.isEmpty() ? QString() : form.text(control)) + "\"");
            // The log must match to the character: heading, the frame with its CRC in hex, line
            // end.
            const QString line =
                QStringLiteral("发送: \r\n") + Hex(*frame) + QStringLiteral("\r\n");
            if (logged != line)
                bad.add(who + "logged \"" + Str(logged) + "\"");
            if (!boxes.isEmpty())
                bad.add(who + "showed " + Str(boxes.join('|')));
        } else {
            // A bad address and a bad value are refused alike, with one message box for the click.
            if (sent != 0 || !logged.isEmpty())
                bad.add(who + "sent " + (sent ? Str(written.back()) : Str(logged)) +
                        " for address \"" + Str(form.text(QStringLiteral("Slaveaddr"))) +
                        "\", value \"" + Str(control.isEmpty() ? QString() : form.text(control)) +
                        "\"");
            if (boxes != QStringList{QStringLiteral("请输入有效数字!")})
                bad.add(who + "showed " + Str(boxes.join('|')) + " for address \"" +
                        Str(form.text(QStringLiteral("Slaveaddr"))) + "\", value \"" +
                        Str(control.isEmpty() ? QString() : form.text(control)) + "\"");
        }
    }
    return bad.text();
}

}  // namespace tqm::fuzz
