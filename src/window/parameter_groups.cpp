#include "window/parameter_groups.h"
#include "window/control_names.h"

#include <QCoreApplication>
#include <utility>

#include "module/register_map.h"
#include "module/registers.h"
#include "module/value_text.h"
#include "window/click_table.h"
#include "window/dialogs.h"
#include "window/form_state.h"
#include "window/group_tables.h"
#include "window/group_values.h"
#include "window/request_cycle.h"

namespace tqm {

namespace {

// The button's outcome is told once whichever way its handler returns, after what it shows.
struct Answer {
    ParameterGroups* groups = nullptr;
    Request request;
    Outcome outcome;
    ~Answer() { groups->Answered.raise(request, outcome); }
};

// The module's baud list offers 43000, which no PC port runs at; 9600 is the module's default.
constexpr int kUnsupportedBaudEntry = 8;
constexpr int kFallbackBaudEntry = 5;

// Table rows may leave a name null; it becomes an empty string.
QString Name(const char* name) {
    return name ? QString::fromLatin1(name) : QString();
}

}  // namespace

ParameterGroups::ParameterGroups(FormState& form, ClickTable& clicks, RequestCycle& requests,
                                 Dialogs& dialogs, FirmwareCodes codes)
    : form_(form), requests_(requests), dialogs_(dialogs), codes_(codes) {
    // The handler keeps a reference to the row as well as this, so the table behind GroupButtons()
    // must outlive the registered clicks.
    for (const ButtonRow& row : GroupButtons())
        clicks.Register(Name(row.button), [this, &row] { Press(row); });
    selectionConn_ = form_.SelectionChanged.connect([this](const QString& name) {
        if (name == names::kBt)
            GuardBaudList();
    });
}

ParameterGroups::~ParameterGroups() {
    // The connected lambda holds this, so it must not outlive the object. Pending replies are
    // covered separately by alive_.
    form_.SelectionChanged.disconnect(selectionConn_);
}

void ParameterGroups::FocusLeft(const QString& name) {
    if (name == names::kBt)
        GuardBaudList();
}

void ParameterGroups::GuardBaudList() {
    if (form_.listIndex(names::kBt) == kUnsupportedBaudEntry)
        form_.setListIndex(names::kBt, kFallbackBaudEntry);
}

bool ParameterGroups::HasPick(const QString& name) const {
    if (form_.listIndex(name) < 0)
        return false;
    // A combo's text may have been typed; only an entry picked from its list names a value.
    const ControlSpec* spec = FindControl(name);
    return !spec || spec->kind != ControlKind::Combo || form_.picked(name);
}

void ParameterGroups::Press(const ButtonRow& row) {
    FormState& f = form_;
    const QString control = Name(row.control);

    if (row.value == ValueRule::ListPosition && !HasPick(control)) {
        dialogs_.Show(Dialogs::Icon::None, TrMain(kSelectFirstText));
        return;
    }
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
    if (!row.request.sends)
        return;

    // The blanking above stays when the request cannot be built: the boxes show what was
    // asked, and the technician corrects the number and presses again.
    const std::optional<Request> request = BuildRequest(row);
    if (!request) {
        dialogs_.Show(Dialogs::Icon::Information, TrMain(kInvalidNumberText));
        return;
    }
    // The reply is shown as the button that asked shows it, whatever was pressed meanwhile.
    const Decoding decoding = row.decoding;
    const std::uint16_t reg = request->reg;
    auto finished = [this, decoding, reg, asked = *request, alive = std::weak_ptr<bool>(alive_)](
                        std::optional<SettingWrite> write, const Outcome& o) {
        if (alive.expired())
            return;
        Answer said{this, asked, o};
        if (write && records_ != nullptr) {
            write->ended = now_();
            write->outcome = o;
            const QString lost = records_->Record(SettingWriteRecord(*write, author_));
            if (!lost.isEmpty())
                dialogs_.Show(Dialogs::Icon::Warning, RecordLostText(lost));
        }
        if (o.ok())
            Decode(decoding, reg, o.value);
    };
    const bool recorded = records_ != nullptr && request->function == kWriteSingle &&
                          row.value != ValueRule::ResetCode && row.value != ValueRule::RestartCode;
    if (!recorded) {
        requests_.Send(*request, [finished](const Outcome& o) { finished(std::nullopt, o); });
        return;
    }
    // The record names the module on the line now: its id and the register's value are read
    // from the station just before the write, never taken from what an earlier read of another
    // station left. A read that fails leaves that part of the record empty; the write still goes.
    SettingWrite write{*request, std::nullopt, std::nullopt, f.text(names::kComboPort), now_(), {},
                       {}};
    const Request w = *request;
    requests_.Send(
        ReadRequest(w.station, reg::kRandomId),
        [this, w, write, finished, alive = std::weak_ptr<bool>(alive_)](const Outcome& id) mutable {
            if (alive.expired())
                return;
            if (id.ok())
                write.moduleId = id.value;
            requests_.Send(ReadRequest(w.station, w.reg), [this, w, write, finished,
                                                           alive](const Outcome& was) mutable {
                if (alive.expired())
                    return;
                if (was.ok())
                    write.before = was.value;
                requests_.Send(w, [write, finished](const Outcome& o) { finished(write, o); });
            });
        });
}

void ParameterGroups::setRecords(RecordSink* sink, RecordAuthor author,
                                 std::function<QDateTime()> now) {
    // The sink is held as a bare pointer, so the caller must pass null before destroying it. With
    // a sink set, `now` must be callable, as Press calls it for each recorded write.
    records_ = sink;
    author_ = std::move(author);
    now_ = std::move(now);
}

std::optional<Request> ParameterGroups::BuildRequest(const ButtonRow& row) const {
    const FormState& f = form_;
    const std::optional<std::uint8_t> address = TextToStation(f.text(names::kSlaveaddr));
    if (!address)
        return std::nullopt;
    Request q{*address, row.request.function, row.request.reg, row.request.value};
    const QString control = Name(row.control);
    switch (row.value) {
        case ValueRule::None:
            break;
        case ValueRule::ListPosition: {
            const int position = f.listIndex(control);
            if (position < 0 || position > 0xFF)
                return std::nullopt;
            q.value = static_cast<std::uint16_t>(position);
            break;
        }
        case ValueRule::Typed: {
            // The module's own conversion, the command line's too: the same text gives the
            // same register value, and a value the module does not take is refused here.
            const ParsedValue v = ParseValue(RegisterAt(row.request.reg), f.text(control));
            if (!v.value)
                return std::nullopt;
            q.value = *v.value;
            break;
        }
        case ValueRule::ResetCode:
            q.value = codes_.resetCode;
            break;
        case ValueRule::RestartCode:
            q.value = codes_.restartCode;
            break;
    }
    return q;
}

void ParameterGroups::Decode(const Decoding& row, std::uint16_t reg, std::uint16_t value) {
    const QString control = Name(row.control);
    FormState& f = form_;
    const std::uint8_t lo = value & 0xFF;
    const std::uint16_t shown = row.part == Part::LowByte ? lo : value;
    switch (row.how) {
        case Shown::Nothing:
            break;
        case Shown::Value:
            f.setText(control, ShownValueText(reg, value));
            break;
        case Shown::ListEntry:
            // A value the list lacks leaves it as it is: after a read, without a selection.
            if (shown < f.listCount(control))
                f.setListIndex(control, shown);
            break;
        case Shown::Indicator:
            f.setFillColour(control, IndicatorColour(lo));
            break;
        case Shown::ResetEcho:
            if (value == codes_.resetCode) {
                // The module took the factory's line settings at once (at its own rate, so the
                // echo still came at the old one).
                Decode(shown::kAddress, reg::kAddress, kFactoryAddress);
                Decode(shown::kBaud, reg::kBaud, kFactoryBaudPos);
                Decode(shown::kParity, reg::kParity, 0);
                Decode(shown::kStopBits, reg::kStopBits, 0);
                dialogs_.Show(Dialogs::Icon::None, TrMain(kResetDoneText));
            }
            break;
    }
}

}  // namespace tqm
