/*
 * Puts into words how the last request went, what was learned of its station, and which port is
 * open at which settings. Two subscriptions drive it: an answered request replaces outcome_ and
 * learned_ and raises Changed, while a change to a port control leads to UpdatePort, which raises
 * Changed only when the port's text differs. OutcomeText and LearnedText are static and work from
 * their arguments alone, so they can be used without a StatusLine.
 */
#include "window/status_line.h"

#include <QCoreApplication>
#include <QStringList>

#include "exchange/line_exchange.h"
#include "module/register_map.h"
#include "module/registers.h"
#include "window/control_names.h"
#include "window/form_state.h"
#include "window/parameter_groups.h"
#include "window/request_cycle.h"

namespace tqm {

namespace {

// Translates when called, so tables can hold the source text. The literals are marked with
// QT_TRANSLATE_NOOP where they stand, because Qt's extraction tool does not see through this
// helper.
QString Tr(const char* text) {
    return QCoreApplication::translate("StatusLine", text);
}

// The Modbus exception codes the module sends, in words.
struct ExceptionWords {
    std::uint8_t code;
    const char* words;
};
constexpr ExceptionWords kExceptions[] = {
    {0x01, QT_TRANSLATE_NOOP("StatusLine", "非法功能")},
    {0x02, QT_TRANSLATE_NOOP("StatusLine", "非法数据地址")},
    {0x03, QT_TRANSLATE_NOOP("StatusLine", "非法数据值")},
    {0x04, QT_TRANSLATE_NOOP("StatusLine", "从站设备故障")},
};

QString ExceptionText(std::uint8_t code) {
    for (const ExceptionWords& e : kExceptions) {
        if (e.code == code)
            return Tr(e.words);
    }
    // For a code missing from the table: 0x0b is padded to two hex digits and raised to "异常码 0B".
    return Tr(QT_TRANSLATE_NOOP("StatusLine", "异常码 %1"))
        .arg(code, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The parity list's entries (None, Odd, Even, MASK, SPACE) as a line's letter.
constexpr char kParityLetters[] = {'N', 'O', 'E', 'M', 'S'};

}  // namespace

StatusLine::StatusLine(ParameterGroups& groups, RequestCycle& requests, FormState& form)
    : groups_(groups), requests_(requests), form_(form) {
    // The groups' requests wait at most the exchange's ceiling (the window's line options).
    answeredConn_ =
        groups_.Answered.connect([this](const Request& request, const Outcome& outcome) {
            outcome_ =
                OutcomeText(request, outcome,
                            static_cast<std::uint32_t>(requests_.exchange().ceilingUs() / 1000));
            // Replaces the text of whichever station was asked before, and is empty when this one
            // has no answers yet.
            learned_ = LearnedText(requests_.exchange().timing(), request.station);
            Changed.raise();
        });
    // Only the port panel's controls name the port and its settings: not every monitor line.
    formConn_ = form_.Changed.connect([this](const QString& control) {
        if (control == names::kComboPort || control == names::kCombt || control == names::kParity ||
            control == names::kStopBit || control == names::kCmdOpenPort ||
            control == names::kCmdClosePort)
            UpdatePort();
    });
    // Fills port_ from the start. Later calls come from the form's changes.
    UpdatePort();
}

// Both handlers capture this, so they must be gone before the object is.
StatusLine::~StatusLine() {
    groups_.Answered.disconnect(answeredConn_);
    form_.Changed.disconnect(formConn_);
}

// Builds "地址 1 写 <register>: <words>". The switch settles the words after the colon; the request
// settles what stands before it.
QString StatusLine::OutcomeText(const Request& request, const Outcome& outcome,
                                std::uint32_t timeoutMs) {
    const bool write = request.function == kWriteSingle;
    const RegisterInfo* info = FindRegister(request.reg);
    QString words;
    // No default, so that a compiler can warn when a kind is added; an unhandled one would leave
    // nothing after the colon.
    switch (outcome.kind) {
        case Outcome::Kind::Values:
            if (!write) {
                words = Tr(QT_TRANSLATE_NOOP("StatusLine", "读取成功"));
            } else if (request.reg == reg::kCommReset) {
                // The address named is the factory one, not the station the request went to,
                // because the reset changes where the module answers.
                words = Tr(QT_TRANSLATE_NOOP("StatusLine", "复位成功: 地址 %1, 9600 8N1"))
                            .arg(kFactoryAddress);
            } else if (request.reg == reg::kRestart) {
                words = Tr(QT_TRANSLATE_NOOP("StatusLine", "模块重启"));
            } else {
                words = Tr(QT_TRANSLATE_NOOP("StatusLine", "设置成功"));
                // A register the map does not know has no info, and so gets no note about the
                // restart.
                if (info != nullptr && info->effect == Effect::AtRestart)
                    words +=
                        QStringLiteral(", ") + Tr(QT_TRANSLATE_NOOP("StatusLine", "重启后生效"));
            }
            break;
        case Outcome::Kind::TimedOut:
            // Dividing by 1000.0 keeps the fraction: 1500 ms reads "1.5 s".
            words = Tr(QT_TRANSLATE_NOOP("StatusLine", "无应答 (%1 s)"))
                        .arg(timeoutMs / 1000.0, 0, 'f', 1);
            break;
        case Outcome::Kind::Exception:
            words = Tr(QT_TRANSLATE_NOOP("StatusLine", "模块拒绝: %1"))
                        .arg(ExceptionText(outcome.exception));
            break;
        case Outcome::Kind::CrcError:
            words = Tr(QT_TRANSLATE_NOOP("StatusLine", "应答校验错误"));
            break;
        case Outcome::Kind::Unexpected:
            words = Tr(QT_TRANSLATE_NOOP("StatusLine", "应答不符"));
            break;
        case Outcome::Kind::WriteFailed:
            words = Tr(QT_TRANSLATE_NOOP("StatusLine", "发送失败"));
            break;
        case Outcome::Kind::PortLost:
            words = Tr(QT_TRANSLATE_NOOP("StatusLine", "串口已断开"));
            break;
        case Outcome::Kind::Cancelled:
            words = Tr(QT_TRANSLATE_NOOP("StatusLine", "已取消"));
            break;
    }
    // The module takes the reset only within 2 s of powering up; later it refuses or stays
    // silent, which alone says nothing of why.
    if (!outcome.ok() && write && request.reg == reg::kCommReset)
        words += QStringLiteral(" — ") +
                 Tr(QT_TRANSLATE_NOOP("StatusLine", "复位只在模块上电后 2 s 内有效"));
    const QString what = write ? Tr(QT_TRANSLATE_NOOP("StatusLine", "地址 %1 写 %2"))
                               : Tr(QT_TRANSLATE_NOOP("StatusLine", "地址 %1 读 %2"));
    // A register without an entry in the map is shown by its number, four hex digits wide: 31
    // becomes "0x001f".
    return what.arg(request.station)
               .arg(info != nullptr
                        ? QString::fromLatin1(info->name)
                        : QStringLiteral("0x%1").arg(request.reg, 4, 16, QLatin1Char('0'))) +
           QStringLiteral(": ") + words;
}

// The port's part is the stored text, but address and id are read from the form at the call. A
// change to those two alone raises no Changed here, so a title that shows them needs its own
// trigger.
QString StatusLine::LineText() const {
    QString text =
        port_ + QStringLiteral(", ") +
        Tr(QT_TRANSLATE_NOOP("StatusLine", "地址 %1")).arg(form_.text(names::kSlaveaddr).trimmed());
    // As the window's ID box shows it, once read (a read blanks it first).
    const QString id = form_.text(names::kRandomIdBox).trimmed();
    if (!id.isEmpty())
        text += QStringLiteral(", ID ") + id;
    return text;
}

// Stations other than the one asked for, and one with no answers, add nothing to the text.
QString StatusLine::LearnedText(const LineTiming& timing, std::uint8_t station) {
    const auto ms = [](std::uint64_t us) { return QString::number(double(us) / 1000.0, 'f', 1); };
    QStringList parts;
    for (const StationTiming& t : timing.stations) {
        if (t.station != station || t.answers == 0)
            continue;
        QString turnaround =
            Tr(QT_TRANSLATE_NOOP("StatusLine", "应答 %1 ms")).arg(ms(t.medianTurnaroundUs));
        // Tenths of a millisecond apart are the same figure said twice.
        if (t.worstTurnaroundUs >= t.medianTurnaroundUs + 100)
            turnaround +=
                Tr(QT_TRANSLATE_NOOP("StatusLine", " (最长 %1 ms)")).arg(ms(t.worstTurnaroundUs));
        parts << turnaround;
        // Less than a whole millisecond of holding back is left out.
        if (t.heldUs >= 1000)
            parts << Tr(QT_TRANSLATE_NOOP("StatusLine", "适配器延迟 %1 ms")).arg(ms(t.heldUs));
    }
    // The echo belongs to the line and not to a station, so it is added after this check: alone it
    // makes no text.
    if (parts.isEmpty())
        return QString();
    if (timing.echo == LineTiming::Echo::Seen)
        parts << Tr(QT_TRANSLATE_NOOP("StatusLine", "回显已滤除"));
    return Tr(QT_TRANSLATE_NOOP("StatusLine", "地址 %1: ")).arg(station) +
           parts.join(QStringLiteral(", "));
}

void StatusLine::UpdatePort() {
    QString text;
    if (requests_.portOpen()) {
        // The list index picks the letter, so kParityLetters must keep the list's order. No
        // selection (-1) or an index past the table shows "?". The sizeof is a count because the
        // letters are single bytes.
        const int parity = form_.listIndex(names::kParity);
        const QChar letter = parity >= 0 && parity < int(sizeof kParityLetters)
                                 ? QChar::fromLatin1(kParityLetters[parity])
                                 : QLatin1Char('?');
        text = QStringLiteral("%1  %2 8%3%4")
                   .arg(form_.text(names::kComboPort), form_.text(names::kCombt))
                   .arg(letter)
                   .arg(form_.text(names::kStopBit));
    } else {
        text = Tr(QT_TRANSLATE_NOOP("StatusLine", "串口未打开"));
    }
    // Several port controls may change in a row without altering the text; listeners are then not
    // disturbed.
    if (text == port_)
        return;
    port_ = text;
    Changed.raise();
}

}  // namespace tqm
