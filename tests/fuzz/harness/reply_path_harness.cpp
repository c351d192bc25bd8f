#include "tests/fuzz/harness/reply_path_harness.h"

#include <QHash>
#include <algorithm>
#include <vector>

#include "config/control_spec.h"
#include "config/firmware_codes.h"
#include "config/frm_main_logic.h"
#include "config/request_cycle.h"
#include "support/fakes.h"
#include "support/virtual_time.h"
#include "tests/fuzz/harness/oracle.h"
#include "tests/fuzz/harness/window_on_com1.h"

namespace tqm::fuzz {

namespace {

constexpr int kPort = WindowOnCom1::kPort;
constexpr std::size_t kRecvBuffSize = 20480;
constexpr std::size_t kMaxPayload = 4096;
const QString kMonitor = QStringLiteral("txtMonitor");

// How a reply of each kind must show; the window's own table is not consulted.
enum class Show { Nothing, Tenths, Temperature, Word, SignedWord, List, Indicator, ResetEcho };
struct KindCase {
    std::int32_t kind;
    const char* control;
    Show how;
};
const KindCase kKinds[] = {
    {kDetecting, nullptr, Show::Nothing},
    {kLogOnly, nullptr, Show::Nothing},
    {kTemperature, "CH1", Show::Temperature},
    {kCommReset, nullptr, Show::ResetEcho},
    {kRandomId, "random_ID", Show::Word},
    {kStationAddress, "fhGPRSaddr", Show::Word},
    {kBaud, "bt", Show::List},
    {kOffset, "just1", Show::Tenths},
    {kUpdateTime, "zhsj", Show::SignedWord},
    {kLedSwitch, "LEDEN", Show::Indicator},
    {kLedFlashMode, "LEDMS", Show::List},
    {kAutoSendSwitch, "autosenden", Show::Indicator},
    {kAutoSendProtocol, "protocol", Show::List},
    {kAutoSendInterval, "SNEDTIME", Show::SignedWord},
    {kStopBits, "usart_stop", Show::List},
    {kParity, "usart_PS", Show::List},
    {kSensorType, "sensor_TYPE", Show::List},
    {1, nullptr, Show::Nothing},
    {12345, nullptr, Show::Nothing},
};
constexpr std::size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

bool SameState(const ControlState& a, const ControlState& b) {
    return a.text == b.text && a.items == b.items && a.listIndex == b.listIndex &&
           a.picked == b.picked && a.enabled == b.enabled && a.visible == b.visible &&
           a.fillColour == b.fillColour;
}

// What the control of the pending kind must hold after the replies, starting from `shown`.
struct Expected {
    QString text;
    int listIndex = -1;
    std::uint32_t fill = 0;
    float lastTenths = 0;  // the window shows the last complete temperature or offset again
    int resetBoxes = 0;
};

void ApplyReply(const KindCase& k, const Bytes& f, int listCount, Expected& e) {
    if (f.size() > 1 && (f[1] & 0x80))
        return;  // an exception reply carries no value
    const bool hasValue = f.size() >= 5;
    const int signedValue = hasValue ? static_cast<std::int16_t>((f[3] << 8) | f[4]) : 0;
    switch (k.how) {
        case Show::Nothing:
            break;
        case Show::Tenths:
        case Show::Temperature:
            if (hasValue)
                e.lastTenths = static_cast<float>(signedValue);
            if (k.how == Show::Temperature && e.lastTenths == -2048.0f)
                e.text = QStringLiteral("错误");
            else
                e.text = TenthsShown(static_cast<int>(e.lastTenths));
            break;
        case Show::Word:
            if (hasValue)
                e.text = QString::number(f[3] * 256 + f[4]);
            break;
        case Show::SignedWord:
            if (hasValue)
                e.text = QString::number(signedValue);
            break;
        case Show::List:
            if (hasValue && f[4] < listCount)
                e.listIndex = f[4];
            // The module's 43000 entry is a rate no PC port runs at: 9600 stands in for it.
            if (QLatin1String(k.control) == QLatin1String("bt") && e.listIndex == 8)
                e.listIndex = 5;
            break;
        case Show::Indicator:
            if (hasValue)
                e.fill = f[4] > 128 ? 0xFFu : std::uint32_t(f[4]) * 255u;
            break;
        case Show::ResetEcho:
            if (f.size() >= 6 && f[4] == (kDefaultResetCode >> 8) &&
                f[5] == (kDefaultResetCode & 0xFF))
                ++e.resetBoxes;
            break;
    }
}

}  // namespace

std::string RunReplyPath(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    const KindCase& k = kKinds[(data[0] & 0x1F) % kKindCount];
    const bool appendCrc = data[0] & 0x20;
    const int mode = data[0] >> 6;
    const bool split = mode == 1 && size >= 3;
    // Twenty thousand bytes through the line take a while: only when asked for twice over.
    const bool flood = mode == 3 && size >= 2 && data[1] == 0xFF;
    std::size_t at = split ? 3 : flood ? 2 : 1;
    Bytes payload(data + at, data + std::min(size, at + kMaxPayload));
    if (flood && !payload.empty()) {
        const Bytes once = payload;
        while (payload.size() <= kRecvBuffSize)
            payload.insert(payload.end(), once.begin(), once.end());
    }
    if (appendCrc)
        payload = WithCrc(payload);
    if (payload.empty())
        return {};

    Findings bad;
    WindowOnCom1 w;
    FormState& form = w.window.form();
    if (!w.open())
        return "the port did not open";
    cComm* comm = w.window.oComm();

    QHash<QString, ControlState> before;
    for (const ControlSpec& c : FrmMainControls())
        if (c.name != kMonitor)
            before.insert(c.name, form.get(c.name));
    const QString monitorBefore = form.text(kMonitor);
    const QString target = k.control ? QString::fromLatin1(k.control) : QString();

    // Who changes what while the bytes are handled.
    QStringList changedOthers;
    auto watch = [&](const QString& name) {
        if (name != kMonitor && name != target && !changedOthers.contains(name))
            changedOthers << name;
    };
    form.Changed.connect(watch);
    form.SelectionChanged.connect(watch);
    // The bytes the serial object holds after each poll; a tick of Timer1 takes them.
    std::size_t held = 0;
    w.timerPCComm.Tick.connect([&] { held = std::size_t(comm->DataLen()); });
    std::vector<Bytes> taken;
    w.timer1.Tick.connect([&] {
        Bytes& frame = w.window.requests().RecvFrame;
        if (frame.empty())
            return;  // the window left the bytes alone
        // With nothing held, the serial object hands out its one left-over byte, which the
        // window drops as too short; it is no received byte.
        if (held == 0) {
            if (frame.size() != 1)
                bad.add("with nothing received the window took " + Str(frame));
        } else {
            taken.push_back(frame);
        }
        held = 0;
        frame.clear();
    });

    w.window.setRequestKind(k.kind);
    std::uint64_t lastArrivalMs = 0;
    if (split) {
        const std::size_t cut = data[1] % (payload.size() + 1);
        const std::uint64_t gapMs = std::uint64_t(data[2]) * 4;
        const Bytes first(payload.begin(), payload.begin() + std::ptrdiff_t(cut));
        const Bytes second(payload.begin() + std::ptrdiff_t(cut), payload.end());
        w.ports.injectNoise(kPort, first, 0);
        const std::uint64_t firstEndMs = (w.ports.lastArrivalUs(kPort) + 999) / 1000;
        w.ports.injectNoise(kPort, second,
                            std::max(firstEndMs, w.sched.now()) - w.sched.now() + gapMs);
    } else {
        w.ports.injectNoise(kPort, payload, 0);
    }
    lastArrivalMs = (w.ports.lastArrivalUs(kPort) + 999) / 1000;
    w.sched.advance(lastArrivalMs - w.sched.now() + 1);
    // At rest: every byte read by a poll, no burst pending, no reply waiting for Timer1.
    const bool settled = w.sched.advanceUntil(
        [&] {
            return w.ports.bytesArrived(kPort) == 0 && w.ports.bytesInFlight(kPort) == 0 &&
                   comm->RecvIdle() && !w.timer1.enabled();
        },
        5000);
    if (!settled)
        bad.add("the window did not come to rest after the bytes");

    Expected e;
    e.text = target.isEmpty() ? QString() : before.value(target).text;
    e.listIndex = target.isEmpty() ? -1 : before.value(target).listIndex;
    e.fill = target.isEmpty() ? 0 : before.value(target).fillColour;
    const int listCount = target.isEmpty() ? 0 : int(before.value(target).items.size());
    QString monitor = monitorBefore;

    if (k.kind == kDetecting) {
        if (!taken.empty())
            bad.add("bytes were taken while detecting");
        const std::size_t kept = std::min(payload.size(), kRecvBuffSize);
        if (std::size_t(comm->DataLen()) != kept)
            bad.add("while detecting the serial object holds " + std::to_string(comm->DataLen()) +
                    " bytes instead of " + std::to_string(kept));
    } else {
        Bytes joined;
        for (const Bytes& t : taken)
            joined.insert(joined.end(), t.begin(), t.end());
        const Bytes cameIn(
            payload.begin(),
            payload.begin() +
                std::ptrdiff_t(flood ? std::min(payload.size(), kRecvBuffSize) : payload.size()));
        if (joined != cameIn)
            bad.add("the window took " + std::to_string(joined.size()) + " bytes in " +
                    std::to_string(taken.size()) + " buffers, not the " +
                    std::to_string(cameIn.size()) + " that came in");
        if (comm->DataLen() != 0)
            bad.add("bytes were left in the serial object");
        for (const Bytes& t : taken) {
            if (!CrcValid(t))
                continue;
            monitor += QStringLiteral("接收: \r\n") + Hex(t) + QStringLiteral("\r\n");
            ApplyReply(k, t, listCount, e);
        }
    }

    if (form.text(kMonitor) != monitor)
        bad.add("monitor ends\n" + Str(form.text(kMonitor).right(200)) + "\ninstead of\n" +
                Str(monitor.right(200)));
    for (const QString& name : changedOthers)
        if (!SameState(form.get(name), before.value(name)))
            bad.add("control " + Str(name) + " changed");
    if (!target.isEmpty()) {
        const ControlState& now = form.get(target);
        if ((k.how == Show::Tenths || k.how == Show::Temperature || k.how == Show::Word ||
             k.how == Show::SignedWord) &&
            now.text != e.text)
            bad.add(Str(target) + " shows \"" + Str(now.text) + "\" instead of \"" + Str(e.text) +
                    "\"");
        if (k.how == Show::List && now.listIndex != e.listIndex)
            bad.add(Str(target) + " selects " + std::to_string(now.listIndex) + " instead of " +
                    std::to_string(e.listIndex));
        if (k.how == Show::Indicator && now.fillColour != e.fill)
            bad.add(Str(target) + " is filled " + std::to_string(now.fillColour) + " instead of " +
                    std::to_string(e.fill));
    }
    const int boxes = int(w.dialogs.shown.size());
    if (boxes != e.resetBoxes || (boxes > 0 && w.dialogs.shown[0].text != "复位成功"))
        bad.add("message boxes: " + Str(w.dialogs.texts().join('|')));
    return bad.text();
}

}  // namespace tqm::fuzz
