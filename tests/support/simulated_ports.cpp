/*
 * Plays serial ports, their adapters and the modules wired to them in virtual time, so that a
 * host's calls get the bytes a real line would bring. A write is held until the silence that ends
 * a frame, then given to the modules whose settings agree; their answers become transmissions on
 * the line, and these become received bytes stamped with the microsecond they arrive. Settings
 * that disagree garble bytes, and overlapping transmissions collide into noise, both computed from
 * the input so that a run repeats exactly. Scheduler times are milliseconds and line times
 * microseconds, so conversions round up. Callbacks may change ports or modules, so code looks them
 * up again by number or pointer after running one.
 */
#include "support/simulated_ports.h"

#include <algorithm>
#include <cmath>

#include "rtu/char_time.h"
#include "rtu/frame_helpers.h"
#include "serial/baud_table.h"

namespace tqm::testing {

namespace {
// Something for the accessors below to refer to when a port was never added, since they return
// references.
const std::vector<Bytes> kNoFrames;
const std::vector<unsigned long> kNoTimeouts;

// Rounds up so that an event never runs before the microsecond it stands for: 1000 us gives 1 ms,
// 1001 us gives 2 ms.
std::uint64_t CeilMs(std::uint64_t us) {
    return (us + 999) / 1000;
}

// FNV-1a over the bytes of v, lowest first.
void Mix(std::uint64_t& h, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ULL;
    }
}

// splitmix64: the next of a stream of well-spread values.
std::uint64_t NextOf(std::uint64_t& state) {
    // The state moves on by a fixed step and the scrambling touches only the returned value, so
    // the sequence depends on nothing but the starting state.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

// What a receiver at other settings makes of the sent bytes. The result is a pure function of the
// bytes and both settings, so a test that repeats a mismatch reads the same garbage again.
Bytes SimulatedPorts::Garbled(const Bytes& sent, const LineSettings& txLine, int rxBitsPerByte,
                              long rxBaud) {
    if (sent.empty())
        return {};
    // The receiver frames a character wherever it finds a start bit: over the time the sent
    // bytes take, about as many of its own characters as fit, though never fewer than one, and
    // a slow sender's long bits give it at most a few start bits a byte.
    const std::size_t n = sent.size();
    // The sent bytes' time over one received character's, as the exact ratio of the two rates
    // (LineTimeUs rounds each time to a microsecond, which would tip a count at its half).
    const auto txWeight = static_cast<std::uint64_t>(txLine.BitsPerByte()) *
                          static_cast<std::uint64_t>(std::max<long>(rxBaud, 1));
    const auto rxWeight = static_cast<std::uint64_t>(rxBitsPerByte) *
                          static_cast<std::uint64_t>(std::max<std::int32_t>(txLine.baud, 1));
    // Rounds to the nearest whole character in integers. Eight bytes sent at 9600 8N1 and heard at
    // 19200 8N1 weigh 192000 against 96000, so (2*8*192000 + 96000) / 192000 gives 16.
    const auto fit = static_cast<std::size_t>((2 * n * txWeight + rxWeight) / (2 * rxWeight));
    // Heard at 115200 instead, the same eight bytes would fit 96 characters and are held to 32; a
    // single byte heard by a much slower receiver would round to 0 and still gives one.
    const std::size_t count = std::clamp<std::size_t>(fit, 1, 4 * n);
    std::uint64_t state = 1469598103934665603ULL;
    for (const std::uint8_t b : sent)
        Mix(state, b);
    // The settings go into the seed too, so the same frame reads differently at another wrong
    // rate.
    Mix(state, static_cast<std::uint64_t>(txLine.baud));
    Mix(state, static_cast<std::uint64_t>(txLine.BitsPerByte()));
    Mix(state, static_cast<std::uint64_t>(rxBaud));
    Mix(state, static_cast<std::uint64_t>(rxBitsPerByte));
    Bytes out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(NextOf(state) >> 56));
    // Garbled means not the bytes sent, even by the chance of one in 256 to the length.
    if (out == sent)
        out[0] = static_cast<std::uint8_t>(~out[0]);
    return out;
}

// Takes the time of i whole characters at once instead of adding up rounded ones, so rounding
// errors do not pile up over a long frame. Gaps lie between bytes: byte 2 has two of them before
// it.
std::uint64_t SimulatedPorts::LineTx::byteStartUs(std::size_t i) const {
    return startUs + LineTimeUs(i, line.BitsPerByte(), line.baud) + i * gapUs;
}

// One more character than the start but the same number of gaps, so no gap trails the last byte.
std::uint64_t SimulatedPorts::LineTx::byteEndUs(std::size_t i) const {
    return startUs + LineTimeUs(i + 1, line.BitsPerByte(), line.baud) + i * gapUs;
}

SimulatedPorts::SimulatedPorts(VirtualScheduler& scheduler) : s_(scheduler) {
    InitPCommTables();
}

// The scheduler and the models are borrowed and may live longer than this object. Their callbacks
// capture this, so the timers are cancelled and the listeners emptied before the ports go.
SimulatedPorts::~SimulatedPorts() {
    for (auto& [n, p] : ports_) {
        s_.cancel(p.deliveryId);
        s_.cancel(p.noiseId);
        for (Station& st : p.stations) {
            s_.cancel(st.autoSendId);
            st.model->SetScheduleListener({});
            st.model->SetDestroyListener({});
        }
    }
}

// Gives null for a port never added and, unlike at(), does not add it, so queries leave the map as
// it was.
SimulatedPorts::Port* SimulatedPorts::find(int port) {
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : &it->second;
}

const SimulatedPorts::Port* SimulatedPorts::find(int port) const {
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : &it->second;
}

// Adds the port when it is new. Callers check validPort first. The default path is filled in only
// while there is none, so one given to addPort stays.
SimulatedPorts::Port& SimulatedPorts::at(int port) {
    Port& p = ports_[port];
    p.number = port;
    if (p.path.isEmpty())
        p.path = QStringLiteral("/dev/ttySIM%1").arg(port);
    return p;
}

// Registers the callback that tells an open port's owner of readable bytes. False means no reports
// will come, because they are switched off or the port is not open.
bool SimulatedPorts::sio_notify(int port, const std::function<void()>& onReadable) {
    Port* p = find(port);
    if (!notifying_ || !p || !p->open)
        return false;
    p->notify = onReadable;
    // Reports already scheduled for an earlier callback carry the old generation and fall silent,
    // which spares keeping their ids for cancelling.
    ++p->notifyGeneration;
    // Bytes queued before the registration get a report as well; for those already due it comes at
    // the current millisecond.
    for (const RxByte& b : p->rx)
        notifyAt(*p, b.deliverUs);
    return true;
}

void SimulatedPorts::notifyAt(Port& p, std::uint64_t atUs) {
    if (!p.notify)
        return;
    // The callback keeps the number and generation instead of a pointer, as the port may be closed
    // or registered anew before it runs.
    const int port = p.number;
    const std::uint64_t generation = p.notifyGeneration;
    // Virtual time counts milliseconds: the report comes at the first one the byte is there.
    s_.schedule(std::max<std::uint64_t>((atUs + 999) / 1000, s_.now()), [this, port, generation] {
        Port* q = find(port);
        if (!q || !q->open || !q->notify || q->notifyGeneration != generation)
            return;
        // Called through a copy, because the callback may close the port or register another one,
        // which would destroy the function while it runs.
        const std::function<void()> tell = q->notify;
        tell();
    });
}

// Also brings back an absent or busy port; an empty path leaves the one it had.
void SimulatedPorts::addPort(int port, const QString& devicePath) {
    if (!validPort(port))
        return;
    Port& p = at(port);
    if (!devicePath.isEmpty())
        p.path = devicePath;
    p.state = State::Present;
}

void SimulatedPorts::setState(int port, State state) {
    if (validPort(port))
        at(port).state = state;
}

SimulatedPorts::State SimulatedPorts::state(int port) const {
    const Port* p = find(port);
    return p ? p->state : State::Absent;
}

// Makes this the sole module on the port, where join() adds one beside those already there.
void SimulatedPorts::attach(int port, ModuleModel& model) {
    if (!validPort(port))
        return;
    detach(port);
    join(port, model);
}

// Puts one more module on a shared line; an absent port becomes present, while a busy or
// inaccessible one keeps its state.
void SimulatedPorts::join(int port, ModuleModel& model) {
    if (!validPort(port))
        return;
    // A model is on one line at a time: its listeners can serve only one port.
    for (auto& [n, q] : ports_)
        leave(n, &model);
    Port& p = at(port);
    if (p.state == State::Absent)
        p.state = State::Present;
    // A new station's transmitter is free from this instant, in microseconds like the other line
    // times.
    Station st;
    st.model = &model;
    st.txFreeUs = s_.now() * 1000;
    p.stations.push_back(st);
    const ModuleModel* m = &model;
    // When the model's own sending time changes, its timer is set anew. The pointer serves as the
    // station's key, so the callback finds nothing once the module has left.
    model.SetScheduleListener([this, port, m] { armAutoSend(port, m); });
    // A model that goes first (a test's local beside a fixture's ports) leaves the port alone.
    model.SetDestroyListener([this, port, m] {
        // Removes the station without calling the model, which is being destroyed; this is why
        // leave() is not used here.
        Port* q = find(port);
        if (!q)
            return;
        for (auto it = q->stations.begin(); it != q->stations.end(); ++it) {
            if (it->model == m) {
                s_.cancel(it->autoSendId);
                q->stations.erase(it);
                return;
            }
        }
    });
    // The model may already have a sending time from before it joined, and no listener call would
    // announce that one.
    armAutoSend(port, m);
}

// Null when the model is not on this port. Code that has just run a model's callback uses this to
// learn whether the station survived.
SimulatedPorts::Station* SimulatedPorts::station(int port, const ModuleModel* model) {
    Port* p = find(port);
    if (!p)
        return nullptr;
    for (Station& st : p->stations) {
        if (st.model == model)
            return &st;
    }
    return nullptr;
}

// Undoes join(): the listeners are emptied and the timer cancelled before the station is erased.
// Does nothing when the model is not there, so join() can try it on all ports.
void SimulatedPorts::leave(int port, const ModuleModel* model) {
    Port* p = find(port);
    if (!p)
        return;
    for (auto it = p->stations.begin(); it != p->stations.end(); ++it) {
        if (it->model == model) {
            it->model->SetScheduleListener({});
            it->model->SetDestroyListener({});
            s_.cancel(it->autoSendId);
            p->stations.erase(it);
            return;
        }
    }
}

void SimulatedPorts::detach(int port) {
    Port* p = find(port);
    while (p && !p->stations.empty())
        leave(port, p->stations.back().model);
}

std::size_t SimulatedPorts::modulesOn(int port) const {
    const Port* p = find(port);
    return p ? p->stations.size() : 0;
}

// The port stays open but marked lost, so the next routine that goes through usable() reports the
// loss. Plugging in again before that does not hide it.
void SimulatedPorts::unplug(int port) {
    Port* p = find(port);
    if (!p)
        return;
    p->state = State::Absent;
    if (p->open)
        p->lost = true;
    p->rx.clear();
    // Wakes a reader that waits for notifications; with the queue emptied, nothing else would make
    // it call and find the loss.
    notifyAt(*p, s_.now() * 1000);
}

void SimulatedPorts::plugIn(int port) {
    if (validPort(port))
        at(port).state = State::Present;
}

void SimulatedPorts::setAdapter(int port, const AdapterModel& adapter) {
    if (validPort(port))
        at(port).adapter = adapter;
}

const AdapterModel& SimulatedPorts::adapter(int port) const {
    return known(port).adapter;
}

// With the fault on, lineAgrees() fails in both directions: requests do not reach the modules and
// their transmissions arrive garbled, even at equal settings.
void SimulatedPorts::setLineFault(int port, bool on) {
    if (validPort(port))
        at(port).lineFault = on;
}

// The bytes come at the host's own rate and so are read unchanged. The first is complete one
// character after the chosen instant, about 1042 us later at 9600 8N1. A port that is closed or
// lost drops them.
void SimulatedPorts::injectNoise(int port, const Bytes& bytes, std::uint64_t afterMs) {
    Port* p = find(port);
    if (!p || !p->open || p->lost)
        return;
    queueRx(*p, bytes, (s_.now() + afterMs) * 1000, 0, hostBitsPerByte(*p), hostBaud(*p));
}

// Replaces any earlier noise. The first burst comes one period from now; no bytes or a period of 0
// turns it off.
void SimulatedPorts::setNoise(int port, std::uint64_t periodMs, const Bytes& bytes) {
    if (!validPort(port))
        return;
    Port& p = at(port);
    s_.cancel(p.noiseId);
    p.noiseId = 0;
    p.noisePeriodMs = bytes.empty() ? 0 : periodMs;
    p.noise = bytes;
    armNoise(port);
}

// A one-shot timer that sets itself again after each burst. It keeps running while the port is
// closed, so the noise is heard again once the port opens.
void SimulatedPorts::armNoise(int port) {
    Port* p = find(port);
    if (!p || p->noisePeriodMs == 0)
        return;
    p->noiseId = s_.schedule(s_.now() + p->noisePeriodMs, [this, port] {
        Port* q = find(port);
        if (!q)
            return;
        q->noiseId = 0;
        injectNoise(port, q->noise);
        armNoise(port);
    });
}

void SimulatedPorts::powerCycle(int port) {
    Port* p = find(port);
    if (!p)
        return;
    // A model's listener re-arms its auto-send, which may change the list: walk a copy.
    std::vector<ModuleModel*> models;
    for (const Station& st : p->stations)
        models.push_back(st.model);
    for (ModuleModel* m : models)
        m->PowerCycle(s_.now());
}

// A pulled port still counts as open until a routine notices the loss.
bool SimulatedPorts::isOpen(int port) const {
    const Port* p = find(port);
    return p && p->open;
}

const std::vector<Bytes>& SimulatedPorts::written(int port) const {
    const Port* p = find(port);
    return p ? p->written : kNoFrames;
}

const std::vector<Bytes>& SimulatedPorts::delivered(int port) const {
    const Port* p = find(port);
    return p ? p->delivered : kNoFrames;
}

const std::vector<unsigned long>& SimulatedPorts::writeTimeoutHistory(int port) const {
    const Port* p = find(port);
    return p ? p->timeoutHistory : kNoTimeouts;
}

unsigned long SimulatedPorts::writeTimeout(int port) const {
    const Port* p = find(port);
    return p ? p->writeTimeout : 0;
}

// Decodes a PComm mode: the low two bits are data bits less five, so 3 means 8, and mask 56 picks
// the parity bits. A parity other than none, odd or even gives nullopt, which agrees with no
// module.
std::optional<LineSettings> SimulatedPorts::lineOf(const Port& p) {
    LineSettings l;
    l.baud = BaudRateOfCode(p.baudCode);
    l.dataBits = (p.mode & 3) + 5;
    l.stopBits = (p.mode & STOP_2) ? 2 : 1;
    switch (p.mode & 56) {
        case P_NONE:
            l.parity = ModuleParity::None;
            break;
        case P_ODD:
            l.parity = ModuleParity::Odd;
            break;
        case P_EVEN:
            l.parity = ModuleParity::Even;
            break;
        default:
            return std::nullopt;
    }
    return l;
}

// The getters below read through this, so asking about a port does not add it to the map.
const SimulatedPorts::Port& SimulatedPorts::known(int port) const {
    // A port never added reads as a fresh one: 9600 8N1, nothing set, never opened.
    static const Port kFresh;
    const Port* p = find(port);
    return p ? *p : kFresh;
}

std::optional<LineSettings> SimulatedPorts::portLine(int port) const {
    return lineOf(known(port));
}

int SimulatedPorts::baudCode(int port) const {
    return known(port).baudCode;
}

int SimulatedPorts::lineMode(int port) const {
    return known(port).mode;
}

int SimulatedPorts::flowControl(int port) const {
    return known(port).flow;
}

int SimulatedPorts::dtr(int port) const {
    return known(port).dtr;
}

int SimulatedPorts::rts(int port) const {
    return known(port).rts;
}

int SimulatedPorts::openCount(int port) const {
    return known(port).opens;
}

// Counts unread bytes by when the adapter hands them over, not by when they were on the wire;
// bytes already read are gone from the queue.
std::size_t SimulatedPorts::bytesArrived(int port) const {
    const Port* p = find(port);
    if (!p)
        return 0;
    const std::uint64_t nowUs = s_.now() * 1000;
    return static_cast<std::size_t>(std::count_if(
        p->rx.begin(), p->rx.end(), [nowUs](const RxByte& b) { return b.deliverUs <= nowUs; }));
}

std::size_t SimulatedPorts::bytesInFlight(int port) const {
    const Port* p = find(port);
    return p ? p->rx.size() - bytesArrived(port) : 0;
}

// The hand-over time of the last queued byte, which may lie in the future; 0 when nothing is
// queued.
std::uint64_t SimulatedPorts::lastArrivalUs(int port) const {
    const Port* p = find(port);
    return p && !p->rx.empty() ? p->rx.back().deliverUs : 0;
}

// --- Line timing ---

int SimulatedPorts::hostBitsPerByte(const Port& p) const {
    const int parity = (p.mode & 56) == P_NONE ? 0 : 1;
    const int stop = (p.mode & STOP_2) ? 2 : 1;
    // Start, data, parity and stop bits: 8N1 gives 1 + 3 + 5 + 0 + 1 = 10, and 8E2 gives 12.
    return 1 + (p.mode & 3) + 5 + parity + stop;
}

long SimulatedPorts::hostBaud(const Port& p) const {
    return BaudRateOfCode(p.baudCode);
}

// Decides both whether a module hears a request and whether the host reads its transmission
// cleanly. All settings must match; there is no tolerance for nearly equal ones.
bool SimulatedPorts::lineAgrees(const Port& p, const LineSettings& line) {
    if (p.lineFault)
        return false;
    const std::optional<LineSettings> host = lineOf(p);
    return host && *host == line;
}

// Queues bytes that did not come from a module. Each is stamped with the end of its last bit,
// since a receiver has a character only then.
void SimulatedPorts::queueRx(Port& p, const Bytes& bytes, std::uint64_t startUs,
                             std::uint64_t gapUs, int bitsPerByte, long baud) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t at = startUs + LineTimeUs(i + 1, bitsPerByte, baud) + i * gapUs;
        p.rx.push_back({at, bytes[i]});
        notifyAt(p, at);
    }
    sortRx(p);
}

// Run after every addition to the queue, because sio_read takes from the front and later bytes can
// change how the adapter groups its deliveries.
void SimulatedPorts::sortRx(Port& p) {
    // Noise may be injected to arrive between the bytes of a reply: keep arrival order.
    std::stable_sort(p.rx.begin(), p.rx.end(),
                     [](const RxByte& a, const RxByte& b) { return a.atUs < b.atUs; });
    // The adapter hands them over as its latency timer lets it.
    std::vector<std::uint64_t> wire;
    wire.reserve(p.rx.size());
    for (const RxByte& b : p.rx)
        wire.push_back(b.atUs);
    // The whole queue is worked out again from wire times, so the result does not depend on the
    // order in which bytes were queued.
    const std::vector<std::uint64_t> delivery = p.adapter.DeliveryUs(wire);
    for (std::size_t i = 0; i < p.rx.size(); ++i) {
        // Whoever queued the byte has asked for a report at its wire time, so one is added only
        // when the hand-over moved elsewhere. A byte on the wire at 5200 us but handed over at
        // 16000 us is reported at 6 ms and again at 16 ms.
        const bool later = delivery[i] != p.rx[i].deliverUs;
        p.rx[i].deliverUs = delivery[i];
        if (later && delivery[i] != p.rx[i].atUs)
            notifyAt(p, delivery[i]);
    }
}

// Turns a transmission, from byte `first` on, into bytes for the host. The callers see to it that
// the port is open and that the earlier bytes have passed.
void SimulatedPorts::receive(Port& p, const LineTx& tx, std::size_t first) {
    // An adapter that drives the line while RTS is up hears only itself meanwhile.
    if (first >= tx.bytes.size() || (p.adapter.rtsDriven && p.rts != 0))
        return;
    if (lineAgrees(p, tx.line)) {
        for (std::size_t i = first; i < tx.bytes.size(); ++i) {
            // The mark and serial let later steps take back what has not arrived yet: a change of
            // settings, RTS going up, or a collision.
            p.rx.push_back({tx.byteEndUs(i), tx.bytes[i], true, tx.serial});
            notifyAt(p, tx.byteEndUs(i));
        }
        sortRx(p);
        return;
    }
    // Only the part still to come is garbled; bytes that have passed were read at the settings of
    // their time.
    const Bytes part(tx.bytes.begin() + static_cast<std::ptrdiff_t>(first), tx.bytes.end());
    const Bytes got = Garbled(part, tx.line, hostBitsPerByte(p), hostBaud(p));
    // Spread over the stretch the sent bytes take, none before now.
    const std::uint64_t fromUs = tx.byteStartUs(first);
    // The garbled characters share the remaining stretch evenly, rounded up, and the last ends
    // with the transmission: 8000 us over 4 characters gives 2000, 4000, 6000 and 8000 us after
    // the start.
    const std::uint64_t spanUs = tx.endUs() - fromUs;
    const std::uint64_t nowUs = s_.now() * 1000;
    for (std::size_t k = 0; k < got.size(); ++k) {
        const std::uint64_t at =
            std::max(fromUs + (spanUs * (k + 1) + got.size() - 1) / got.size(), nowUs);
        p.rx.push_back({at, got[k], true, tx.serial});
        notifyAt(p, at);
    }
    sortRx(p);
}

void SimulatedPorts::dropUnread(Port& p) {
    p.rx.clear();
}

// Reports the loss once. The port is closed by it, so the next call gets SIO_BADPORT, and it can
// be opened again as soon as the device is back.
int SimulatedPorts::lose(Port& p) {
    p.open = false;
    p.notify = nullptr;
    p.lost = false;
    p.rx.clear();
    p.lastError = QStringLiteral("The device has been removed");
    return SIO_PORTLOST;
}

// Shared by flow control, DTR and RTS, which differ only in the field they store; the value is
// kept as given.
int SimulatedPorts::setMode(int port, int Port::*field, int mode) {
    int refused = SIO_OK;
    Port* p = usable(port, refused);
    if (!p)
        return refused;
    p->*field = mode;
    return SIO_OK;
}

// The check in front of the routines that touch the line. `refused` is written only when null is
// returned, and a call that meets a pulled adapter closes the port as a side effect.
SimulatedPorts::Port* SimulatedPorts::usable(int port, int& refused) {
    Port* p = find(port);
    if (!p || !p->open) {
        refused = SIO_BADPORT;
        return nullptr;
    }
    // A pulled adapter is noticed at the first routine that touches it.
    if (p->lost) {
        refused = lose(*p);
        return nullptr;
    }
    return p;
}

void SimulatedPorts::deliver(int port) {
    Port* p = find(port);
    if (!p)
        return;
    // Cleared before any module runs, so that an auto-send timer firing later does not think a
    // request is still coming in.
    p->deliveryId = 0;
    // Taken out of the port first, as a callback may write again and begin a new pending frame.
    const Bytes frame = std::move(p->pendingFrame);
    p->pendingFrame.clear();
    // Every module on the line hears the end of the request at the same instant; a listener may
    // take a model off the line meanwhile, so each is looked up again.
    std::vector<ModuleModel*> models;
    for (const Station& st : p->stations)
        models.push_back(st.model);
    bool deliveredOnce = false;
    for (ModuleModel* m : models) {
        Station* st = station(port, m);
        if (!st)
            continue;
        // The module's own sending fell due while the request was coming in; it is remembered here
        // and made up for after the answer.
        const bool held = st->autoSendHeld;
        st->autoSendHeld = false;
        std::vector<Transmission> txs;
        // The settings had to agree when the frame was written and must still agree now, at its
        // end.
        if (st->pendingHeard && lineAgrees(*find(port), m->Line())) {
            // The frame is recorded once however many modules hear it, and not at all when none
            // does.
            if (!deliveredOnce)
                find(port)->delivered.push_back(frame);
            deliveredOnce = true;
            txs = m->Receive(frame, s_.now());
        }
        // Receiving may have led a listener to take this module off the line, and then its answer
        // is dropped.
        if (!station(port, m))
            continue;
        // The answer goes first, so the held sending starts after it, once the station's
        // transmitter is free.
        transmit(port, m, txs);
        if (held)
            transmit(port, m, m->Poll(s_.now()));
        armAutoSend(port, m);
    }
}

// Puts a module's transmissions on the line one after another. They are kept even while the port
// is closed, so a port opened before one begins still hears it.
void SimulatedPorts::transmit(int port, const ModuleModel* from,
                              const std::vector<Transmission>& txs) {
    Port& p = at(port);
    Station* st = station(port, from);
    if (!st)
        return;
    std::uint64_t cursor = s_.now() * 1000;
    const std::uint64_t nowUs = cursor;
    // Finished transmissions can neither collide nor be read again, so they are dropped before new
    // ones are compared.
    p.onLine.erase(std::remove_if(p.onLine.begin(), p.onLine.end(),
                                  [nowUs](const LineTx& t) { return t.endUs() <= nowUs; }),
                   p.onLine.end());
    for (const Transmission& tx : txs) {
        if (tx.bytes.empty())
            continue;
        LineTx t;
        t.serial = ++nextTx_;
        t.from = from;
        // A delay counts from the end of the previous transmission: at 100 ms, delays of 5 and 10
        // ms with a first frame of 8 ms give starts at 105 and 123 ms. It also waits for the
        // station's earlier sending to end.
        t.startUs = std::max(cursor + tx.delayMs * 1000, st->txFreeUs);
        t.bytes = tx.bytes;
        t.gapUs = static_cast<std::uint64_t>(tx.byteGapMs) * 1000;
        t.line = tx.line;
        st->txFreeUs = t.endUs();
        cursor = t.endUs();
        putOnLine(p, std::move(t));
    }
}

// Adds a transmission, first merging it with those it overlaps. The merged one covers a longer
// stretch and may touch a further one, so the search repeats; each round removes one entry, so it
// ends.
void SimulatedPorts::putOnLine(Port& p, LineTx t) {
    for (;;) {
        auto other = std::find_if(p.onLine.begin(), p.onLine.end(), [&t](const LineTx& u) {
            // Transmissions of one module do not collide with each other, but a merged one has no
            // sender and collides with anything. One that starts exactly when another ends does
            // not overlap it.
            return (u.from != t.from || !u.from) && u.startUs < t.endUs() && t.startUs < u.endUs();
        });
        if (other == p.onLine.end())
            break;
        // What is still on its way of the other one is spoilt with it.
        const std::uint64_t gone = other->serial;
        const std::uint64_t nowUs = s_.now() * 1000;
        // Bytes that have already arrived stay as they were read; only those after this instant
        // are taken back.
        p.rx.erase(std::remove_if(
                       p.rx.begin(), p.rx.end(),
                       [gone, nowUs](const RxByte& b) { return b.tx == gone && b.atUs > nowUs; }),
                   p.rx.end());
        LineTx merged = Collide(*other, t);
        merged.serial = ++nextTx_;
        p.onLine.erase(other);
        t = std::move(merged);
    }
    if (p.open && !p.lost) {
        const std::uint64_t nowUs = s_.now() * 1000;
        // A merged transmission may have begun in the past, so the characters that ended by now
        // are skipped.
        std::size_t first = 0;
        while (first < t.bytes.size() && t.byteEndUs(first) <= nowUs)
            ++first;
        receive(p, t, first);
    }
    p.onLine.push_back(std::move(t));
}

SimulatedPorts::LineTx SimulatedPorts::Collide(const LineTx& a, const LineTx& b) {
    // Two drivers on one pair: the receiver frames characters at the later one's settings over
    // the whole stretch, and what it reads is neither.
    LineTx m;
    m.startUs = std::min(a.startUs, b.startUs);
    m.line = b.line;
    const std::uint64_t endUs = std::max(a.endUs(), b.endUs());
    const std::uint64_t charUs = LineTimeUs(1, m.line.BitsPerByte(), m.line.baud);
    // As many characters as fill the stretch, to the nearest: 8000 us at about 1042 us each gives
    // 8.
    const std::size_t count = std::max<std::uint64_t>(1, (endUs - m.startUs + charUs / 2) / charUs);
    std::uint64_t state = 0x5bd1e995ULL;
    for (const std::uint8_t v : a.bytes)
        Mix(state, v);
    for (const std::uint8_t v : b.bytes)
        Mix(state, v);
    // Only the distance between the two starts counts, not the absolute time, so the same
    // collision reads alike at any moment of a test.
    Mix(state, a.startUs > b.startUs ? a.startUs - b.startUs : b.startUs - a.startUs);
    for (std::size_t i = 0; i < count; ++i)
        m.bytes.push_back(static_cast<std::uint8_t>(NextOf(state) >> 56));
    // Never a frame that passes: a good CRC by chance would make one module of two.
    if (m.bytes.size() >= 3 &&
        CheckCRC(m.bytes, static_cast<std::int16_t>(std::min<std::size_t>(m.bytes.size(), 256))))
        m.bytes.back() = static_cast<std::uint8_t>(~m.bytes.back());
    return m;
}

// Replaces the module's timer with one for its next own sending. Safe to call repeatedly, since
// the earlier timer is cancelled first; kNever leaves none.
void SimulatedPorts::armAutoSend(int port, const ModuleModel* model) {
    Station* st = station(port, model);
    if (!st)
        return;
    s_.cancel(st->autoSendId);
    st->autoSendId = 0;
    if (st->model->NextAutoSendAt() == ModuleModel::kNever)
        return;
    st->autoSendId = s_.schedule(st->model->NextAutoSendAt(), [this, port, model] {
        Port* q = find(port);
        Station* s = station(port, model);
        if (!q || !s)
            return;
        s->autoSendId = 0;
        // A module hearing a request answers it before it sends anything of its own.
        if (q->deliveryId != 0) {
            // No new timer is set here; deliver() polls the module and arms it again once the
            // request has ended.
            s->autoSendHeld = true;
            return;
        }
        transmit(port, model, s->model->Poll(s_.now()));
        armAutoSend(port, model);
    });
}

// --- PComm ---

int SimulatedPorts::sio_open(int port) {
    if (!validPort(port))
        return SIO_BADPORT;
    Port& p = at(port);
    switch (p.state) {
        case State::Absent:
            p.lastError = QStringLiteral("No such file or directory");
            return SIO_BADPORT;
        case State::Busy:
            p.lastError = QStringLiteral("Device or resource busy");
            return SIO_OPENFAIL;
        case State::NoAccess:
            p.lastError = QStringLiteral("Permission denied");
            return SIO_ACCESS;
        case State::Present:
            break;
    }
    if (p.open) {
        p.lastError = QStringLiteral("Device or resource busy");
        return SIO_OPENFAIL;
    }
    p.open = true;
    p.lost = false;
    ++p.opens;
    p.lastError.clear();
    dropUnread(p);
    // A receiver that wakes in the middle of a transmission makes nothing of it; the
    // transmissions that begin from now on reach it.
    p.openedUs = s_.now() * 1000;
    // Answers whose delay has not run out yet are already on this list, and they would be missed
    // if only new transmissions were received.
    for (const LineTx& t : p.onLine) {
        if (t.startUs >= p.openedUs)
            receive(p, t, 0);
    }
    return SIO_OK;
}

// A request already written still reaches the modules, since its delivery is left running. Closing
// a pulled port succeeds without reporting the loss.
int SimulatedPorts::sio_close(int port) {
    Port* p = find(port);
    if (!p || !p->open)
        return SIO_BADPORT;
    p->open = false;
    p->lost = false;
    p->notify = nullptr;
    dropUnread(*p);
    return SIO_OK;
}

int SimulatedPorts::sio_ioctl(int port, int baud, int mode) {
    int refused = SIO_OK;
    Port* p = usable(port, refused);
    if (!p)
        return refused;
    // Refused before anything is stored, so a bad baud code leaves the old settings in force.
    if (BaudRateOfCode(baud) <= 0)
        return SIO_BADPARM;
    // Setting the same values again leaves the queue alone, so bytes on their way are not worked
    // out twice.
    const bool changed = baud != p->baudCode || mode != p->mode;
    p->baudCode = baud;
    p->mode = mode;
    if (changed) {
        // What is still on its way from the module arrives as the new settings make it.
        const std::uint64_t nowUs = s_.now() * 1000;
        p->rx.erase(
            std::remove_if(p->rx.begin(), p->rx.end(),
                           [nowUs](const RxByte& b) { return b.fromModule && b.atUs > nowUs; }),
            p->rx.end());
        for (const LineTx& t : p->onLine) {
            if (t.startUs < p->openedUs || t.endUs() <= nowUs)
                continue;
            // Finds the first byte not yet complete. With a frame sent from 100 ms at 9600 8N1 and
            // a change at 103 ms, bytes 0 and 1 have ended and byte 2 ends at about 103.1 ms, so
            // rereading starts there.
            std::size_t first = 0;
            while (t.byteEndUs(first) <= nowUs)
                ++first;
            receive(*p, t, first);
        }
    }
    return SIO_OK;
}

int SimulatedPorts::sio_flowctrl(int port, int mode) {
    return setMode(port, &Port::flow, mode);
}

int SimulatedPorts::sio_DTR(int port, int mode) {
    return setMode(port, &Port::dtr, mode);
}

// Raising RTS discards module bytes not yet arrived on an RTS-driven adapter; lowering it again
// does not bring them back.
int SimulatedPorts::sio_RTS(int port, int mode) {
    const int rc = setMode(port, &Port::rts, mode);
    Port* p = find(port);
    if (rc == SIO_OK && mode != 0 && p->adapter.rtsDriven) {
        // What the modules send from now on is drowned by the adapter's own driver.
        const std::uint64_t nowUs = s_.now() * 1000;
        p->rx.erase(
            std::remove_if(p->rx.begin(), p->rx.end(),
                           [nowUs](const RxByte& b) { return b.fromModule && b.atUs > nowUs; }),
            p->rx.end());
    }
    return rc;
}

long SimulatedPorts::sio_getbaud(int port) {
    int refused = SIO_OK;
    Port* p = usable(port, refused);
    if (!p)
        return refused;
    return hostBaud(*p);
}

// May give fewer bytes than asked, and 0 when none is due. It stops at the first byte not handed
// over yet, so the order on the wire is kept.
int SimulatedPorts::sio_read(int port, char* buf, int len) {
    ++reads_;
    int refused = SIO_OK;
    Port* p = usable(port, refused);
    if (!p)
        return refused;
    if (len <= 0 || !buf)
        return 0;
    const std::uint64_t nowUs = s_.now() * 1000;
    int n = 0;
    while (n < len && n < static_cast<int>(p->rx.size()) &&
           p->rx[static_cast<std::size_t>(n)].deliverUs <= nowUs) {
        buf[n] = static_cast<char>(p->rx[static_cast<std::size_t>(n)].value);
        ++n;
    }
    p->rx.erase(p->rx.begin(), p->rx.begin() + n);
    return n;
}

// Waits by moving virtual time on, a millisecond a turn, until a byte is readable or maxMs have
// passed. With maxMs 0 it looks once and moves nothing. The port is looked up each turn because
// events run meanwhile.
int SimulatedPorts::sio_wait(int port, long maxMs) {
    ++waits_;
    for (long waited = 0;; ++waited) {
        int refused = SIO_OK;
        Port* p = find(port);
        // Looked at before usable(), which would use up the loss here and leave the next routine
        // with a plain SIO_BADPORT.
        if (p && p->open && p->lost)
            return 1;  // the next routine reports the loss
        p = usable(port, refused);
        if (!p)
            return refused;
        const std::uint64_t nowUs = s_.now() * 1000;
        if (!p->rx.empty() && p->rx.front().deliverUs <= nowUs)
            return 1;
        if (waited >= maxMs)
            return 0;
        s_.advance(1);
    }
}

int SimulatedPorts::sio_write(int port, const char* buf, int len) {
    int refused = SIO_OK;
    Port* p = usable(port, refused);
    if (!p)
        return refused;
    if (len < 0 || (len > 0 && !buf))
        return SIO_BADPARM;
    Bytes frame(reinterpret_cast<const std::uint8_t*>(buf),
                reinterpret_cast<const std::uint8_t*>(buf) + len);
    // Recorded before any condition of the line, so empty frames and those an adapter does not
    // send appear here too.
    p->written.push_back(frame);
    if (len == 0)
        return 0;

    const int bits = hostBitsPerByte(*p);
    const long baud = hostBaud(*p);
    const std::uint64_t nowUs = s_.now() * 1000;
    // Writes in quick succession queue behind each other, as in a driver's buffer: the second
    // starts when the first has left.
    const std::uint64_t startUs = std::max(nowUs, p->hostTxFreeUs);
    const std::uint64_t endUs = startUs + LineTimeUs(frame.size(), bits, baud);
    p->hostTxFreeUs = endUs;
    // An adapter that needs RTS to drive the line sends nothing while it is down.
    if (p->adapter.rtsDriven && p->rts == 0)
        return len;
    if (p->adapter.echo) {
        for (std::size_t i = 0; i < frame.size(); ++i)
            p->rx.push_back({startUs + LineTimeUs(i + 1, bits, baud), frame[i]});
        sortRx(*p);
        for (std::size_t i = 0; i < frame.size(); ++i)
            notifyAt(*p, startUs + LineTimeUs(i + 1, bits, baud));
    }
    if (p->stations.empty())
        return len;

    // 3.5 character times end a frame; above 19200 baud RTU fixes it at 1750 us.
    const std::uint64_t t35 = std::max<std::uint64_t>(LineTimeUs(7, bits, baud) / 2, 1750);
    // A write that starts before the silence is over continues the frame. If the first ends at
    // 108.3 ms at 9600 8N1, one starting before about 112 ms is joined to it.
    if (p->deliveryId != 0 && startUs < p->pendingEndUs + t35) {
        s_.cancel(p->deliveryId);
        p->deliveryId = 0;
        // A module must have heard all the parts, so a single part at other settings spoils the
        // whole frame for it.
        p->pendingFrame.insert(p->pendingFrame.end(), frame.begin(), frame.end());
        for (Station& st : p->stations)
            st.pendingHeard = st.pendingHeard && lineAgrees(*p, st.model->Line());
    } else {
        if (p->deliveryId != 0) {
            // The earlier frame's silence is complete by now: the module has it already.
            s_.cancel(p->deliveryId);
            // The timer's millisecond may have come without its callback having run. Delivering
            // now keeps the two frames apart; the port is looked up again because modules ran.
            deliver(port);
            p = find(port);
        }
        p->pendingFrame = frame;
        for (Station& st : p->stations)
            st.pendingHeard = lineAgrees(*p, st.model->Line());
    }
    p->pendingEndUs = endUs;
    // Counted from the end of the last part, so each joined write pushes the delivery back.
    // Rounding up keeps the modules from answering before the silence is complete.
    p->deliveryId = s_.schedule(CeilMs(endUs + t35), [this, port] { deliver(port); });
    return len;
}

// The two time-out routines do not touch the line, so a pulled adapter goes unnoticed here and is
// reported by a later call.
int SimulatedPorts::sio_GetWriteTimeouts(int port, unsigned long* ms) {
    Port* p = find(port);
    if (!p || !p->open)
        return SIO_BADPORT;
    if (ms)
        *ms = p->writeTimeout;
    return SIO_OK;
}

int SimulatedPorts::sio_SetWriteTimeouts(int port, unsigned long ms) {
    Port* p = find(port);
    if (!p || !p->open)
        return SIO_BADPORT;
    p->writeTimeout = ms;
    // Repeated values are kept as well, so a test sees each setting and restoring in order.
    p->timeoutHistory.push_back(ms);
    return SIO_OK;
}

// Set by a failed open and by a loss, cleared by a successful open; other refusals leave the older
// text.
QString SimulatedPorts::sio_lastError(int port) const {
    const Port* p = find(port);
    return p ? p->lastError : QString();
}

// Busy and inaccessible ports still have a path, as their device exists; an absent one gives an
// empty string.
QString SimulatedPorts::sio_devicePath(int port) const {
    const Port* p = find(port);
    return p && p->state != State::Absent ? p->path : QString();
}

}  // namespace tqm::testing
