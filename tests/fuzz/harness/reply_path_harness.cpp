/*
 * Drives one simulated click on a read button while chosen bytes arrive around it, then judges the
 * window by what it shows. The input's first bytes pick the button and the timing, and the rest is
 * queued on the port before the clock is moved to the click. Snapshots taken before and just after
 * the click are the baselines for the final checks. The expected display is worked out here from
 * the frames the monitor lists, so the window's decoding is compared with a second, separate one.
 * Time moves only through the scheduler, so the order matters: queue bytes, advance, snapshot,
 * click, advance to rest, compare.
 */
#include "tests/fuzz/harness/reply_path_harness.h"

#include <QHash>
#include <algorithm>
#include <vector>

#include "support/fakes.h"
#include "support/virtual_time.h"
#include "tests/fuzz/harness/oracle.h"
#include "tests/fuzz/harness/window_on_com1.h"
#include "window/control_spec.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"

namespace tqm::fuzz {

namespace {

constexpr int kPort = WindowOnCom1::kPort;
constexpr std::size_t kRecvBuffSize = 20480;
constexpr std::size_t kMaxPayload = 4096;
const QString kMonitor = QStringLiteral("txtMonitor");

// The read buttons and how their reply must show; the window's own table is not consulted.
enum class Show { Tenths, Temperature, Word, List, Indicator };
struct ReadCase {
    const char* button;
    std::uint16_t reg;
    const char* control;
    Show how;
};
// The first input byte picks a row by remainder: its low five bits reach 31, and 31 % 14 = 3 gives
// Command7. Adding or reordering rows therefore changes which button a stored input presses.
const ReadCase kReads[] = {
    {"Command8", 0x0000, "CH1", Show::Temperature},
    {"Command20", 0x0001, "fhGPRSaddr", Show::Word},
    {"Command12", 0x0002, "zhsj", Show::Word},
    {"Command7", 0x0003, "bt", Show::List},
    {"Command2", 0x0004, "just1", Show::Tenths},
    {"Command15", 0x0006, "LEDEN", Show::Indicator},
    {"Command11", 0x0007, "LEDMS", Show::List},
    {"Command65", 0x0008, "usart_stop", Show::List},
    {"Command55", 0x0009, "usart_PS", Show::List},
    {"Command30", 0x000E, "autosenden", Show::Indicator},
    {"Command26", 0x000F, "SNEDTIME", Show::Word},
    {"Command28", 0x0010, "protocol", Show::List},
    {"Command9", 0x0011, "sensor_TYPE", Show::List},
    {"Command29", 0x0021, "random_ID", Show::Word},
};
constexpr std::size_t kReadCount = sizeof kReads / sizeof kReads[0];

bool SameState(const ControlState& a, const ControlState& b) {
    return a.text == b.text && a.items == b.items && a.listIndex == b.listIndex &&
           a.picked == b.picked && a.enabled == b.enabled && a.visible == b.visible &&
           a.fillColour == b.fillColour;
}

// Whether the control shows what the reply frame carries.
bool Shows(const ReadCase& k, const ControlState& now, const Bytes& f) {
    // The register value comes high byte first: 00 FA is 250, and FF 97 read as signed is -105.
    // The frame must have passed AnswersRead, since bytes 3 and 4 are read without a length check.
    const int value = (f[3] << 8) | f[4];
    const auto signedValue = static_cast<std::int16_t>(value);
    switch (k.how) {
        case Show::Temperature:
            // -2048 is the raw word F800, which the temperature shows as an error text; for Tenths
            // the same word is an ordinary number.
            return now.text ==
                   (signedValue == -2048 ? QStringLiteral("错误") : TenthsShown(signedValue));
        case Show::Tenths:
            return now.text == TenthsShown(signedValue);
        case Show::Word:
            return now.text == QString::number(value);
        case Show::List: {
            // Only the low byte selects the entry, and a position past the end of the list must
            // leave nothing selected (-1).
            int expect = f[4] < now.items.size() ? f[4] : -1;
            // The module's 43000 entry is a rate no PC port runs at: 9600 stands in for it.
            if (QLatin1String(k.control) == QLatin1String("bt") && expect == 8)
                expect = 5;
            return now.listIndex == expect;
        }
        case Show::Indicator:
            // The low byte is scaled by 255 up to 128, so 1 gives 0xFF and 2 gives 0x1FE; from 129
            // on the colour is fixed at 0xFF.
            return now.fillColour == (f[4] > 128 ? 0xFFu : std::uint32_t(f[4]) * 255u);
    }
    return false;
}

// The frames the monitor shows as received, in order.
std::vector<Bytes> ReceivedFrames(const QString& monitor) {
    std::vector<Bytes> frames;
    const QStringList lines = monitor.split(QStringLiteral("\r\n"));
    // The bytes stand on the line after the label, so the loop stops one line early and a label at
    // the very end yields no frame.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QStringLiteral("接收: "))
            continue;
        Bytes f;
        for (const QString& h : lines[i + 1].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            f.push_back(static_cast<std::uint8_t>(h.toUInt(nullptr, 16)));
        frames.push_back(f);
    }
    return frames;
}

// A whole answer to the read of `reg` from station 1: "01 03 02 HI LO" and a good CRC.
bool AnswersRead(const Bytes& f) {
    return f.size() == 7 && f[0] == 0x01 && f[1] == 0x03 && f[2] == 0x02 && CrcValid(f);
}

}  // namespace

std::string RunReplyPath(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    const ReadCase& k = kReads[(data[0] & 0x1F) % kReadCount];
    const bool appendCrc = data[0] & 0x20;
    const int mode = data[0] >> 6;
    // A mode that lacks its parameter bytes falls back to a single burst after the click, and
    // those bytes then count as payload. For example, 0x61 alone with one more byte asks for mode
    // 1 but is sent as one burst for Command20 with a CRC.
    const bool split = mode == 1 && size >= 3;
    const bool early = mode == 2 && size >= 2;
    // Twenty thousand bytes through the line take a while: only when asked for twice over.
    const bool flood = mode == 3 && size >= 2 && data[1] == 0xFF;
    std::size_t at = split ? 3 : (flood || early) ? 2 : 1;
    // The size conditions above keep the start within the input; when it equals the size, the
    // payload is simply empty.
    Bytes payload(data + at, data + std::min(size, at + kMaxPayload));
    if (flood && !payload.empty()) {
        // The copy is needed because inserting a vector's own range into itself would use
        // iterators that growth invalidates. A 4096-byte payload stands at exactly 20480 after
        // five copies, so a sixth is added and 24576 bytes are sent.
        const Bytes once = payload;
        while (payload.size() <= kRecvBuffSize)
            payload.insert(payload.end(), once.begin(), once.end());
    }
    // The CRC is added after the repetition, so it covers the whole stream and not each copy.
    if (appendCrc)
        payload = WithCrc(payload);
    if (payload.empty())
        return {};

    Findings bad;
    WindowOnCom1 w;
    w.ports.setNotifying(true);
    FormState& form = w.window.form();
    if (!w.open())
        return "the port did not open";
    // AnswersRead accepts only station 1, so the request has to go to that address.
    form.UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
    const QString monitorBefore = form.text(kMonitor);
    const QString target = QString::fromLatin1(k.control);

    // Bytes begin to come `lead` ms before the click (a frame of the module's own, a late
    // answer), or once the request is off the wire (8 characters at 115200 baud: 0.7 ms).
    const std::uint64_t lead = early ? std::uint64_t(data[1] % 8) : 0;
    // The 8 ms of room exceed the largest lead of 7, so the first byte is always due after the
    // present moment and the unsigned differences below cannot wrap.
    const std::uint64_t clickAt = w.sched.now() + 8;
    const std::uint64_t firstAt = early ? clickAt - lead : clickAt + 1;
    if (split) {
        // The cut may fall at either end, leaving one burst empty. With 7 bytes and data[1] = 10
        // it is 10 % 8 = 2, so 2 bytes come first and 5 follow.
        const std::size_t cut = data[1] % (payload.size() + 1);
        const std::uint64_t gapMs = std::uint64_t(data[2]) * 4;
        const Bytes first(payload.begin(), payload.begin() + std::ptrdiff_t(cut));
        const Bytes second(payload.begin() + std::ptrdiff_t(cut), payload.end());
        w.ports.injectNoise(kPort, first, firstAt - w.sched.now());
        // Microseconds are rounded up to whole milliseconds, 1001 becoming 2, so the gap is not
        // counted from before the last byte is in. The maximum below covers an empty first burst,
        // which has no arrival of its own to count from.
        const std::uint64_t firstEndMs = (w.ports.lastArrivalUs(kPort) + 999) / 1000;
        w.ports.injectNoise(kPort, second, std::max(firstEndMs, firstAt) - w.sched.now() + gapMs);
    } else {
        w.ports.injectNoise(kPort, payload, firstAt - w.sched.now());
    }
    w.sched.advance(clickAt - w.sched.now());

    // Taken before the click and without the monitor, which is expected to change.
    QHash<QString, ControlState> before;
    for (const ControlSpec& c : FrmMainControls())
        if (c.name != kMonitor)
            before.insert(c.name, form.get(c.name));
    QStringList changedOthers;
    // The signals only collect names; states are compared at the end, so a control that changes
    // and returns to its earlier state is no finding.
    auto watch = [&](const QString& name) {
        if (name != kMonitor && name != target && !changedOthers.contains(name))
            changedOthers << name;
    };
    form.Changed.connect(watch);
    form.SelectionChanged.connect(watch);

    w.window.Click(QString::fromLatin1(k.button));
    // Whatever the click itself does to the control belongs to this baseline, so only later
    // changes need an answer to justify them.
    const ControlState prepared = form.get(target);
    // Moving to the last arrival first gives the 5000 ms limit below to the window's settling
    // alone, not to a long burst still on the line.
    const std::uint64_t lastArrivalMs = (w.ports.lastArrivalUs(kPort) + 999) / 1000;
    if (lastArrivalMs > w.sched.now())
        w.sched.advance(lastArrivalMs - w.sched.now());
    // At rest: every byte read, the request answered or timed out, no timer armed.
    const bool settled = w.sched.advanceUntil(
        [&] {
            return w.ports.bytesArrived(kPort) == 0 && w.ports.bytesInFlight(kPort) == 0 &&
                   w.window.requests().exchange().idle() && !w.timer1.enabled() &&
                   !w.timerPCComm.enabled();
        },
        5000);
    if (!settled)
        bad.add("the window did not come to rest after the bytes");

    // Every byte that came is shown, once and in order, in the "接收: " lines.
    const QString monitor = form.text(kMonitor);
    if (!monitor.startsWith(monitorBefore))
        bad.add("the monitor lost its earlier lines");
    const std::vector<Bytes> frames = ReceivedFrames(monitor.mid(monitorBefore.size()));
    Bytes joined;
    for (const Bytes& f : frames)
        joined.insert(joined.end(), f.begin(), f.end());
    // Frame boundaries are left out of the comparison: 7 bytes shown as 2 and 5 pass, while a
    // lost, doubled or swapped byte does not.
    if (joined != payload)
        bad.add("the monitor shows " + std::to_string(joined.size()) + " received bytes in " +
                std::to_string(frames.size()) + " frames, not the " +
                std::to_string(payload.size()) + " that came in");

    // The control shows nothing but what a whole answer to its read carried.
    const ControlState now = form.get(target);
    if (!SameState(now, prepared)) {
        // One frame that is whole and carries the shown value is enough, whichever position it has
        // among those received.
        const bool fromAnAnswer = std::any_of(frames.begin(), frames.end(), [&](const Bytes& f) {
            return AnswersRead(f) && Shows(k, now, f);
        });
        if (!fromAnAnswer)
            bad.add(Str(target) + " changed to \"" + Str(now.text) + "\" (selection " +
                    std::to_string(now.listIndex) + ") with no whole answer that carries it");
    } else if (!early && !split && !flood && AnswersRead(payload) && !Shows(k, now, payload)) {
        bad.add("a whole answer that came after the request is not shown in " + Str(target));
    }
    for (const QString& name : changedOthers)
        if (!SameState(form.get(name), before.value(name)))
            bad.add("control " + Str(name) + " changed");
    if (!w.dialogs.shown.empty())
        bad.add("message boxes: " + Str(w.dialogs.texts().join('|')));
    return bad.text();
}

}  // namespace tqm::fuzz
