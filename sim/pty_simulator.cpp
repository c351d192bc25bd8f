/*
 * Runs simulated serial modules in real time behind a pseudo-terminal, in one thread around a poll
 * loop. Bytes read from the master collect in rxFrame_; once the line has been quiet long enough,
 * EndOfFrame offers them to the modules, and their answers pass through Enqueue and Queue into
 * tx_, from which WriteDue writes them when their time comes. Auto-sent frames take the same way
 * out. Times here are microseconds since construction, while the module model is given
 * milliseconds, hence the factors of 1000. Start has to succeed before Run, and Cleanup takes back
 * the link and the settings entry that Start made.
 */
#include "sim/pty_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "module/register_map.h"
#include "rtu/frame_helpers.h"
#include "settings/firmware_code_file.h"
#include "settings/qt_settings_store.h"
#include "sim/pty_termios.h"

namespace tqm {

namespace {

// Read end first, write end second. At file scope because a signal handler is given no object to
// work on, so the simulators of one process would share it.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed. errno is
// put back because the signal may arrive between a failed call and the test of its errno. The
// write end is non-blocking, so a full pipe loses the byte instead of hanging the handler.
void OnSignal(int sig) {
    const int saved = errno;
    const auto b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &b, 1);
    errno = saved;
}

// The loops that read until nothing is left depend on this: on a blocking descriptor their last
// read would stop the whole simulator.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

QString Hex(const Bytes& b) {
    return GetHEXString(b);
}

// The value comes from a register, so it may lie beyond the table; it is then shown as "?".
const char* SensorName(std::uint16_t t) {
    const std::vector<const char*>& names = RegisterAt(reg::kSensorType).entries;
    return t < names.size() ? names[t] : "?";
}

// Lists the faults that are switched on; zero or an empty byte string means off. An empty list
// makes PrintModule leave out its faults line.
QStringList FaultNames(const ModuleFaults& f) {
    QStringList faults;
    if (f.silent)
        faults << "silent";
    if (f.badCrc)
        faults << "bad CRC";
    if (!f.noiseBefore.empty())
        faults << "noise before " + Hex(f.noiseBefore);
    if (!f.noiseAfter.empty())
        faults << QStringLiteral("noise after %1 ms: %2")
                      .arg(f.noiseAfterGapMs)
                      .arg(Hex(f.noiseAfter));
    if (f.splitAt)
        faults << QStringLiteral("split after %1 bytes, %2 ms").arg(f.splitAt).arg(f.splitGapMs);
    if (f.slowByteGapMs)
        faults << QStringLiteral("slow bytes %1 ms").arg(f.slowByteGapMs);
    if (f.sensorError)
        faults << "sensor error";
    return faults;
}

// Four hex digits, padded with zeros and in upper case: 0x1a2 becomes "01A2".
QString CodeText(std::uint16_t c) {
    return QStringLiteral("%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// The models are built with time 0 and startNs_ is taken at the end, so their clock and NowUs
// start from practically the same moment.
PtySimulator::PtySimulator(const SimOptions& options)
    : options_(options), model_(options.module, 0) {
    model_.Faults() = options.faults;
    for (const SimModule& m : options.others) {
        others_.emplace_back(m.module, 0);
        others_.back().Faults() = m.faults;
    }
    // One entry per module, model_ at index 0 and others_[i] at i + 1. This is the order of
    // Modules(), and the `from` number of a transmission is an index into both.
    txFreeUs_.assign(1 + others_.size(), 0);
    timespec ts{};
    // The monotonic clock, so that setting the system time cannot shift the due times.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    startNs_ = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

PtySimulator::~PtySimulator() {
    // Run may have cleaned up already; Cleanup resets its flags and descriptors, so a second call
    // finds nothing to do.
    Cleanup();
}

std::uint64_t PtySimulator::NowUs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::int64_t ns = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return static_cast<std::uint64_t>((ns - startNs_) / 1000);
}

// Prefixes the seconds since the start: 1234567 us prints as 1.235. Flushed line by line, since
// stdout into a pipe is otherwise buffered and a program reading it would see "ready" late.
void PtySimulator::Say(const QString& line) const {
    const double s = static_cast<double>(NowUs()) / 1e6;
    std::fprintf(stdout, "%9.3f %s\n", s, line.toUtf8().constData());
    std::fflush(stdout);
}

// The order matters. OpenPty sets ptsPath_, which the watch and the link need, and store_ must
// exist before the stored codes and the port entry are touched. After a false return the
// destructor removes what was already made.
bool PtySimulator::Start(QString& error) {
    if (!CatchSignals(error) || !OpenPty(error))
        return false;
    // After OpenPty, so that the simulator's own open of the slave side is not counted as a
    // client.
    WatchClients();
    if (!MakeLink(error))
        return false;
    store_ = std::make_unique<QtSettingsStore>(kToolAppName);
    TakeStoredCodes();
    ListPort();
    Say(QStringLiteral("TQM8LK module simulator"));
    Say(QStringLiteral("device: %1").arg(ptsPath_));
    Say(QStringLiteral("link: %1 -> %2").arg(linkPath_, ptsPath_));
    if (options_.comPort > 0)
        Say(QStringLiteral("port: COM%1 (in the tool's settings, section Ports, key COM%1)")
                .arg(options_.comPort));
    else
        Say(QStringLiteral("port: none (start with --com N to list it in the tool as COMN)"));
    PrintStatus();
    Say(QStringLiteral("ready"));
    return true;
}

bool PtySimulator::CatchSignals(QString& error) {
    // The handlers only write to a pipe; the loop reads it along with everything else it polls.
    if (pipe(g_signalPipe) != 0) {
        error = QStringLiteral("cannot make a pipe: %1").arg(std::strerror(errno));
        return false;
    }
    SetNonBlocking(g_signalPipe[0]);
    SetNonBlocking(g_signalPipe[1]);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SIGUSR1 asks for a power cycle, the other three end the loop; HandleSignal tells them apart.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaction(sig, &sa, nullptr);
    // With SIGPIPE ignored, printing to a reader that has gone away fails with an error instead of
    // killing the process before Cleanup.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Sets the terminal up raw before a client opens it, so that binary frames pass without echo,
// newline translation or control characters. 9600 baud is only the starting value: a client sets
// its own, and ClientLine reads that later.
bool PtySimulator::OpenPty(QString& error) {
    char name[256] = {};
    struct termios raw {};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(std::strerror(errno));
        return false;
    }
    // ReadMaster and Flush read until the master has nothing more, and WriteDue must not hang when
    // the client does not read.
    SetNonBlocking(master_);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ptsPath_ = QString::fromLocal8Bit(name);
    return true;
}

// Failure here does not stop Start. With inotifyWorks_ false, ClientPresent holds from then on,
// and the open and close events that would trigger a flush do not arrive.
void PtySimulator::WatchClients() {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0 || inotify_add_watch(inotify_, QFile::encodeName(ptsPath_).constData(),
                                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        inotifyWorks_ = false;
        Say(QStringLiteral("note: cannot watch %1 (%2); answering as if a client were always "
                           "there, without flushing at close")
                .arg(ptsPath_, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// Replaces an existing symbolic link but refuses any other kind of file, so a mistyped --link does
// not cost the user a file.
bool PtySimulator::MakeLink(QString& error) {
    linkPath_ = options_.linkPath.isEmpty() ? DefaultLinkPath(options_.comPort) : options_.linkPath;
    const QByteArray link = QFile::encodeName(linkPath_);
    const QFileInfo info(linkPath_);
    // Asked before exists(), which follows the link and says false when its target is gone, as it
    // is after a pseudo-terminal has closed.
    if (info.isSymLink()) {
        // A link left by a simulator that did not get to clean up.
        unlink(link.constData());
    } else if (info.exists()) {
        error = QStringLiteral("%1 exists and is not a link; choose another with --link")
                    .arg(linkPath_);
        return false;
    }
    if (symlink(QFile::encodeName(ptsPath_).constData(), link.constData()) != 0) {
        error = QStringLiteral("cannot create the link %1: %2")
                    .arg(linkPath_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Set only now, so that after a failure Cleanup does not touch a path this object did not
    // create.
    linkMade_ = true;
    return true;
}

// Fills in each code not given on the command line from the settings. The codes are part of a
// module's configuration, so a difference means building the models anew, and the faults have to
// be set again because the constructor is not given them. options_ keeps the original codes;
// model_ holds the ones in force.
void PtySimulator::TakeStoredCodes() {
    // Codes not given on the command line are the ones the tool itself would send.
    const FirmwareCodes stored = LoadFirmwareCodes(*store_);
    FirmwareCodes codes = options_.module.codes;
    if (!options_.resetCodeGiven)
        codes.resetCode = stored.resetCode;
    if (!options_.restartCodeGiven)
        codes.restartCode = stored.restartCode;
    if (codes.resetCode != model_.Codes().resetCode ||
        codes.restartCode != model_.Codes().restartCode) {
        ModuleConfig c = options_.module;
        c.codes = codes;
        model_ = ModuleModel(c, 0);
        model_.Faults() = options_.faults;
        for (std::size_t i = 0; i < others_.size(); ++i) {
            ModuleConfig o = options_.others[i].module;
            o.codes = codes;
            others_[i] = ModuleModel(o, 0);
            others_[i].Faults() = options_.others[i].faults;
        }
    }
}

// Enters the link under its COM name in the tool's settings; a port number of 0 or less means no
// entry. listed_ tells Cleanup that there is one to take back.
void PtySimulator::ListPort() {
    if (options_.comPort <= 0)
        return;
    const QString key = QStringLiteral("COM%1").arg(options_.comPort);
    const QString before = store_->GetSetting("Ports", key, QString());
    if (!before.isEmpty() && before != linkPath_)
        Say(QStringLiteral("note: COM%1 pointed to %2; it points here while this runs")
                .arg(options_.comPort)
                .arg(before));
    store_->SaveSetting("Ports", key, linkPath_);
    listed_ = true;
}

// model_ comes first, then others_ in order; callers use the position as the module's number. The
// pointers stay good because others_ grows only in the constructor and is later assigned element
// by element.
std::vector<ModuleModel*> PtySimulator::Modules() {
    std::vector<ModuleModel*> all{&model_};
    for (ModuleModel& m : others_)
        all.push_back(&m);
    return all;
}

std::vector<const ModuleModel*> PtySimulator::Modules() const {
    std::vector<const ModuleModel*> all{&model_};
    for (const ModuleModel& m : others_)
        all.push_back(&m);
    return all;
}

void PtySimulator::PrintModule(ModuleModel& model, bool several) {
    const std::uint64_t nowMs = NowUs() / 1000;
    const LineSettings& l = model.Line();
    QString autoSend = QStringLiteral("off");
    const auto on = model.ReadRegister(reg::kAutoSend, nowMs).value_or(0);
    const auto interval = model.ReadRegister(reg::kInterval, nowMs).value_or(0);
    // Auto-send counts as on only with the switch set and an interval above zero. The protocol
    // register counts from 0 and is shown from 1.
    if (on && interval)
        autoSend = QStringLiteral("every %1 s, protocol %2")
                       .arg(interval)
                       .arg(model.ReadRegister(reg::kProtocol, nowMs).value_or(0) + 1);
    QString text =
        QStringLiteral("module: address %1, %2, sensor %3, auto-send %4")
            .arg(model.Address())
            .arg(SettingsText(l),
                 SensorName(model.ReadRegister(reg::kSensorType, nowMs).value_or(0)), autoSend);
    if (several)
        text += QStringLiteral(", ID %1, turnaround %2 ms")
                    .arg(model.ReadRegister(reg::kRandomId, nowMs).value_or(0))
                    .arg(model.Turnaround());
    // The jitter is added on top of the turnaround: 5 ms with a jitter of 3 is shown as "5 to 8
    // ms".
    if (model.TurnaroundJitter() > 0)
        text += QStringLiteral(", turnaround %1 to %2 ms")
                    .arg(model.Turnaround())
                    .arg(model.Turnaround() + model.TurnaroundJitter());
    Say(text);
    // New line settings can be stored while the old ones are still in use; the line in use decides
    // which requests the module hears.
    if (model.StoredLine() != l)
        Say(QStringLiteral("module: %1 after the next restart")
                .arg(SettingsText(model.StoredLine())));
    const QStringList faults = FaultNames(model.Faults());
    if (!faults.isEmpty())
        Say(QStringLiteral("faults: %1").arg(faults.join(", ")));
}

void PtySimulator::PrintStatus() {
    const std::vector<ModuleModel*> all = Modules();
    for (ModuleModel* m : all)
        PrintModule(*m, all.size() > 1);
    Say(QStringLiteral("codes: reset %1, restart %2")
            .arg(CodeText(model_.Codes().resetCode), CodeText(model_.Codes().restartCode)));
    const AdapterModel& a = options_.adapter;
    if (!a.ideal())
        Say(QStringLiteral("adapter: latency timer %1, %2")
                .arg(a.latencyMs > 0 ? QStringLiteral("%1 ms").arg(a.latencyMs)
                                     : QStringLiteral("none"),
                     a.echo ? QStringLiteral("echoes what it sends") : QStringLiteral("no echo")));
    PtyLine pl;
    // The count means something only while the watch works; without it, neither client line is
    // printed.
    if (ClientPresent() && inotifyWorks_ && ClientLine(pl))
        Say(QStringLiteral("client: %1 open, at %2").arg(clients_).arg(DescribePtyLine(pl)));
    else if (inotifyWorks_)
        Say(QStringLiteral("client: none"));
}

// Read afresh at each call, since a client may change its settings at any time while the port is
// open.
bool PtySimulator::ClientLine(PtyLine& line) const {
    return ReadPtyLine(master_, line);
}

std::uint64_t PtySimulator::FrameGapUs() const {
    const LineSettings& l = model_.Line();
    return std::max<std::uint64_t>(l.CharsUs(7) / 2, 4000);
}

// The earliest of three deadlines: the end of the frame being received, the delivery at the front
// of tx_, and the modules' next auto-sends. UINT64_MAX means that nothing is pending. A deadline
// already past is returned as it is and makes the poll return at once.
std::uint64_t PtySimulator::NextWakeUs() const {
    std::uint64_t next = UINT64_MAX;
    if (!rxFrame_.empty())
        next = std::min(next, lastRxUs_ + FrameGapUs());
    // With the terminal full, the front byte is overdue, and its own time would make the loop
    // spin. Try again in 5 ms instead.
    if (!tx_.empty())
        next = std::min(next, writeBlocked_ ? NowUs() + 5000 : DeliveryUs().front());
    for (const ModuleModel* m : Modules()) {
        if (m->NextAutoSendAt() != ModuleModel::kNever)
            next = std::min(next, m->NextAutoSendAt() * 1000);
    }
    return next;
}

// One round waits for input or the next deadline, handles what came in, then does what has fallen
// due. quit_ is looked at between rounds. A return of 1 leaves the cleaning up to the destructor.
int PtySimulator::Run() {
    while (!quit_) {
        // HandleReady goes by these positions. poll skips negative descriptors, which is how a
        // missing inotify or a closed standard input drops out.
        std::array<pollfd, 4> fds = {{{g_signalPipe[0], POLLIN, 0},
                                      {inotify_, POLLIN, 0},
                                      {master_, POLLIN, 0},
                                      {stdinOpen_ ? STDIN_FILENO : -1, POLLIN, 0}}};
        const int r = poll(fds.data(), fds.size(), PollTimeoutMs());
        // An interrupted poll is no error: the handler has put its byte into the pipe, and the
        // next round reads it.
        if (r < 0 && errno != EINTR) {
            Say(QStringLiteral("poll failed: %1").arg(std::strerror(errno)));
            return 1;
        }
        if (r > 0)
            HandleReady(fds);
        DoWhatIsDue();
    }
    Say(QStringLiteral("stopping"));
    Cleanup();
    return 0;
}

// Wake-up time as a poll timeout: -1 waits without limit, 0 returns at once. For 1500 us ahead,
// (1500 + 999) / 1000 gives 2 ms. The cap of 60000 keeps the value within an int; after a longer
// wait cut short, the loop simply polls again.
int PtySimulator::PollTimeoutMs() const {
    const std::uint64_t wake = NextWakeUs();
    if (wake == UINT64_MAX)
        return -1;
    const std::uint64_t now = NowUs();
    // Rounded up: woken a little early, the loop would find nothing due and spin.
    return wake <= now
               ? 0
               : static_cast<int>(std::min<std::uint64_t>((wake - now + 999) / 1000, 60000));
}

void PtySimulator::HandleReady(const std::array<pollfd, 4>& fds) {
    if (fds[0].revents & POLLIN) {
        unsigned char sig = 0;
        while (read(g_signalPipe[0], &sig, 1) == 1)
            HandleSignal(sig);
    }
    // Comings and goings first: a client that has closed gets nothing more.
    if (fds[1].revents & POLLIN)
        HandleInotify();
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
        ReadMaster();
    if (fds[3].revents & (POLLIN | POLLHUP | POLLERR))
        ReadStdin();
}

void PtySimulator::ReadStdin() {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    // At the end of input, standard input would be reported ready at every poll. It is taken out
    // of the set, and the simulator runs on without commands.
    if (n <= 0) {
        stdinOpen_ = false;
        return;
    }
    // A read may end inside a line or bring several. The loop below runs each complete one, and
    // the rest waits in stdinLine_ for the next read.
    stdinLine_ += QString::fromLocal8Bit(buf, static_cast<int>(n));
    qsizetype nl = 0;
    while ((nl = stdinLine_.indexOf('\n')) >= 0) {
        const QString cmd = stdinLine_.left(nl).trimmed();
        stdinLine_ = stdinLine_.mid(nl + 1);
        HandleCommand(cmd);
    }
}

// Writing comes last, so that bytes queued by a finished frame or an auto-send can leave in the
// same round if they are already due.
void PtySimulator::DoWhatIsDue() {
    const std::uint64_t now = NowUs();
    if (!rxFrame_.empty() && now >= lastRxUs_ + FrameGapUs())
        EndOfFrame();
    const std::vector<ModuleModel*> all = Modules();
    for (std::size_t i = 0; i < all.size(); ++i) {
        ModuleModel& m = *all[i];
        if (m.NextAutoSendAt() != ModuleModel::kNever && now / 1000 >= m.NextAutoSendAt()) {
            // Polled without a client too, but the result is then dropped: an auto-send nobody
            // could hear must not reach whoever opens the port later.
            const std::vector<Transmission> txs = m.Poll(now / 1000);
            if (ClientPresent())
                Enqueue(txs, now, static_cast<int>(i));
        }
    }
    WriteDue();
}

void PtySimulator::HandleSignal(int sig) {
    if (sig == SIGUSR1) {
        PowerCycle();
    } else {
        quit_ = true;
    }
}

// Matching ignores case because the whole line is lowered, so the name given to "next" arrives at
// FindRegister in lower case.
void PtySimulator::HandleCommand(const QString& command) {
    const QString c = command.toLower();
    if (c.isEmpty())
        return;
    if (c == "power" || c == "p") {
        PowerCycle();
    } else if (c == "remove") {
        RemoveModule();
    } else if (c == "next" || c.startsWith(QLatin1String("next "))) {
        // "next forget offset": the name after "forget".
        NextModule(c.mid(5).trimmed().remove(QRegularExpression(QStringLiteral("^forget\\s+"))));
    } else if (c == "status" || c == "s") {
        PrintStatus();
    } else if (c == "quit" || c == "q" || c == "exit") {
        quit_ = true;
    } else {
        Say(
            QStringLiteral("commands: power (switch the module off and on), remove (take it off "
                           "the line), next [forget NAME] (put a new module on the line, one "
                           "that does not store writes to NAME), status, quit"));
    }
}

void PtySimulator::PowerCycle() {
    // What was on its way dies with the power.
    tx_.clear();
    rxFrame_.clear();
    // All modules on the line share the supply, unlike RemoveModule and NextModule, which concern
    // model_ alone.
    for (ModuleModel* m : Modules())
        m->PowerCycle(NowUs() / 1000);
    Say(QStringLiteral("power cycle: the reset code is taken for the next 2 s"));
    PrintStatus();
}

void PtySimulator::RemoveModule() {
    tx_.clear();
    rxFrame_.clear();
    // Off the line, it hears nothing and says nothing.
    model_.Faults().silent = true;
    Say(QStringLiteral("module taken off the line"));
}

// Replaces model_ with a fresh module powered on now; the others stay. It gets the faults of the
// options again, so the silence set by RemoveModule does not carry over.
void PtySimulator::NextModule(const QString& forget) {
    tx_.clear();
    rxFrame_.clear();
    ModuleConfig c = options_.module;
    // Taken from the running model, not from options_, because TakeStoredCodes may have put stored
    // codes in their place.
    c.codes = model_.Codes();
    // The first replacement gets the configured seed plus 1, the second plus 2, so each module
    // differs from the last and a run can be repeated.
    c.seed = options_.module.seed + ++modulesPut_;
    model_ = ModuleModel(c, NowUs() / 1000);
    model_.Faults() = options_.faults;
    if (!forget.isEmpty()) {
        const RegisterInfo* r = FindRegister(forget);
        // An unknown name does not undo the exchange: the new module is on the line and stores its
        // writes as usual.
        if (r == nullptr) {
            Say(QStringLiteral("no value named %1").arg(forget));
        } else {
            model_.Faults().forgetWrites.push_back(r->address);
            Say(QStringLiteral("this module does not store writes to %1").arg(r->name));
        }
    }
    Say(QStringLiteral("a new module on the line, ID %1")
            .arg(model_.ReadRegister(reg::kRandomId, NowUs() / 1000).value_or(0)));
    PrintStatus();
}

// Reads all waiting events and keeps clients_ up to date. allLeft remembers that the count touched
// zero on the way, even if a later event of the same batch raised it again; the flush is due in
// both cases.
void PtySimulator::HandleInotify() {
    // Aligned because the buffer is read through inotify_event pointers.
    alignas(inotify_event) char buf[4096];
    const int before = clients_;
    bool allLeft = false;
    for (;;) {
        const ssize_t n = read(inotify_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            if (e->mask & IN_OPEN)
                ++clients_;
            if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                // Held at zero, since a close whose open was not counted would otherwise make the
                // count negative and hide the next client.
                clients_ = std::max(0, clients_ - 1);
                if (clients_ == 0)
                    allLeft = true;
            }
            if (e->mask & IN_Q_OVERFLOW) {
                // Lost count: assume somebody is there until the next close says otherwise.
                clients_ = std::max(clients_, 1);
            }
            // Events vary in length: e->len bytes of name may follow the fixed part.
            off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    if (!allLeft) {
        if (before == 0 && clients_ > 0)
            Say(QStringLiteral("client opened the port"));
        return;
    }
    // A client that reopens at once (a port scan does) may already have written its request:
    // keep what waits on the master side unless nobody is left.
    Flush(clients_ == 0);
    Say(clients_ == 0 ? QStringLiteral("client closed the port; flushed")
                      : QStringLiteral("client closed and reopened the port; flushed"));
}

void PtySimulator::Flush(bool clientInput) {
    tx_.clear();
    rxFrame_.clear();
    // The client's side has room again after the flush below, so the 5 ms retry no longer applies.
    writeBlocked_ = false;
    // Bytes written towards the client but not read by it sit in the slave's input queue.
    tcflush(slave_, TCIFLUSH);
    if (!clientInput)
        return;
    char buf[512];
    while (read(master_, buf, sizeof buf) > 0) {
    }
}

// Takes in everything the client has written and moves lastRxUs_ to the moment when the last
// character would have left a real line. DoWhatIsDue counts the silence from there, so this time
// may lie in the future.
void PtySimulator::ReadMaster() {
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        // Still read, only thrown away: bytes left on the master would make poll return at once
        // again.
        if (!ClientPresent())
            continue;
        rxFrame_.insert(rxFrame_.end(), buf, buf + n);
        // A pseudo-terminal hands the request over at once; on a line its characters take their
        // time, and the module hears its end only after the last of them (and answers after
        // that). Bytes still on the line queue behind those before them.
        const LineSettings& l = model_.Line();
        // Example with 1000 us a character: 8 bytes read at 0 end at 8000. Two more read at 3000
        // start at 8000, not 3000, and end at 10000. The first bytes of a frame start now,
        // whatever lastRxUs_ says.
        const std::uint64_t fromUs =
            std::max(NowUs(), rxFrame_.size() > std::size_t(n) ? lastRxUs_ : 0);
        lastRxUs_ = fromUs + l.CharsUs(static_cast<std::uint64_t>(n));
        if (options_.adapter.echo)
            Echo(Bytes(buf, buf + n), fromUs, l);
        if (rxFrame_.size() > 512) {
            // Nothing on a Modbus line is this long: a stream of noise.
            Say(QStringLiteral("RX %1 bytes without a pause; dropped").arg(rxFrame_.size()));
            rxFrame_.clear();
        }
    }
}

// Judges one complete request, which is not empty because DoWhatIsDue checks that. Each module
// whose settings agree with the client's port receives it; the others add a reason to the log.
// Answers are gathered first and queued afterwards, so the RX line is printed before anything that
// follows from it.
void PtySimulator::EndOfFrame() {
    const Bytes frame = std::move(rxFrame_);
    // A moved-from container has no promised content, so it is emptied explicitly before the next
    // frame collects in it.
    rxFrame_.clear();
    const std::uint64_t now = NowUs();
    PtyLine pl;
    if (!ClientLine(pl)) {
        Say(QStringLiteral("RX %1  (ignored: cannot read the port's settings)").arg(Hex(frame)));
        return;
    }
    const std::vector<ModuleModel*> all = Modules();
    const bool several = all.size() > 1;
    struct Answer {
        int from;
        std::vector<Transmission> txs;
        LineSettings before;
        std::uint8_t addrBefore;
    };
    std::vector<Answer> answers;
    QStringList notes;
    QStringList reasons;  // the same without the station, to say once what all said
    for (std::size_t i = 0; i < all.size(); ++i) {
        ModuleModel& m = *all[i];
        const QString who = several ? QStringLiteral("station %1: ").arg(m.Address()) : QString();
        if (!PtyLineMatches(pl, m.Line())) {
            reasons << QStringLiteral("ignored: port at %1, module at %2")
                           .arg(DescribePtyLine(pl), SettingsText(m.Line()));
            notes << who + reasons.back();
            continue;
        }
        // Line settings and address are noted before Receive, because the request itself may
        // change them; the comparison after queueing shows whether it did.
        Answer a{static_cast<int>(i), {}, m.Line(), m.Address()};
        a.txs = m.Receive(frame, now / 1000);
        if (!a.txs.empty()) {
            answers.push_back(std::move(a));
            continue;
        }
        // The first reason that fits is logged. The address is looked at only after the CRC has
        // passed, as the first byte of a damaged frame says nothing about its destination. Address
        // 0 is a broadcast and belongs to no other station.
        QString why = QStringLiteral("no reply");
        if (m.Faults().silent)
            why = QStringLiteral("silent fault");
        else if (!CheckCRC(frame,
                           static_cast<std::int16_t>(std::min<std::size_t>(frame.size(), 256))))
            why = QStringLiteral("CRC wrong");
        else if (frame[0] != 0 && frame[0] != m.Address())
            why = QStringLiteral("for station %1").arg(frame[0]);
        reasons << why;
        notes << who + why;
    }
    // A long line for every request of a survey would fill the pipe of a reader that looks only
    // now and then: what every module made of it is said once.
    reasons.removeDuplicates();
    if (answers.empty() && reasons.size() == 1)
        notes = reasons;
    if (answers.empty()) {
        Say(QStringLiteral("RX %1  (%2)").arg(Hex(frame), notes.join(QStringLiteral("; "))));
        return;
    }
    // Beside an answer, what the other modules on the line made of the request.
    Say(notes.isEmpty()
            ? QStringLiteral("RX %1").arg(Hex(frame))
            : QStringLiteral("RX %1  (%2)").arg(Hex(frame), notes.join(QStringLiteral("; "))));
    bool changed = false;
    for (const Answer& a : answers) {
        Enqueue(a.txs, now, a.from);
        const ModuleModel& m = *all[static_cast<std::size_t>(a.from)];
        if (m.Address() != a.addrBefore)
            Say(QStringLiteral("station address is now %1").arg(m.Address()));
        // PowerOnAt equal to the time passed to Receive means that the module restarted on this
        // very request.
        changed = changed || m.Line() != a.before || m.PowerOnAt() == now / 1000;
    }
    if (changed)
        PrintStatus();
}

// Lays a module's transmissions on the time axis. Each delay counts from the end of the one
// before, and none starts while the same module is still sending. Example at 1000 us a character
// without gaps: 8 bytes from 20000 with 5 ms delay run from 25000 to 33000; a next one with 2 ms
// delay starts at 35000.
void PtySimulator::Enqueue(const std::vector<Transmission>& txs, std::uint64_t fromUs, int from) {
    std::uint64_t cursor = fromUs;
    PtyLine pl;
    const bool known = ClientLine(pl);
    std::uint64_t& txFree = txFreeUs_[static_cast<std::size_t>(from)];
    for (const Transmission& t : txs) {
        // Also keeps size() - 1 below from wrapping around.
        if (t.bytes.empty())
            continue;
        const std::uint64_t charUs = t.line.CharsUs();
        const std::uint64_t start = std::max(cursor + t.delayMs * 1000, txFree);
        const std::uint64_t gapUs = static_cast<std::uint64_t>(t.byteGapMs) * 1000;
        const std::uint64_t end = start + t.bytes.size() * charUs + (t.bytes.size() - 1) * gapUs;
        cursor = end;
        txFree = end;
        // Comes after the times are advanced: the module sends whatever the port is set to, so its
        // line is busy even when the client could not read the frame.
        if (!known || !PtyLineMatches(pl, t.line)) {
            Say(QStringLiteral("TX %1  (not sent: port at %2, module sends at %3)")
                    .arg(Hex(t.bytes), known ? DescribePtyLine(pl) : QStringLiteral("?"),
                         SettingsText(t.line)));
            continue;
        }
        Queue(t.bytes, start, charUs, gapUs, from);
    }
}

// Appends the bytes with the moment each one ends, or, if they overlap another module's queued
// frame, replaces both with garbled bytes. There are gaps only between bytes, hence size() - 1,
// which needs bytes not to be empty.
void PtySimulator::Queue(const Bytes& bytes, std::uint64_t startUs, std::uint64_t charUs,
                         std::uint64_t gapUs, int from) {
    const std::uint64_t endUs = startUs + bytes.size() * charUs + (bytes.size() - 1) * gapUs;
    // Another module's bytes still to go out over the same stretch: both are spoilt.
    std::vector<std::uint64_t> spoilt;
    std::uint64_t first = startUs;
    std::uint64_t last = endUs;
    for (const TxByte& b : tx_) {
        // dueUs is the end of a byte and dueUs - charUs its start, so this is the usual overlap
        // test; frames that merely touch do not collide. Echoes are left out, while the bytes of
        // an earlier collision (-1) count, so a third answer merges into it.
        if (b.from != from && b.from != kEcho && b.dueUs > startUs && b.dueUs - charUs < endUs) {
            if (std::find(spoilt.begin(), spoilt.end(), b.frame) == spoilt.end())
                spoilt.push_back(b.frame);
        }
    }
    const std::uint64_t frame = ++nextFrame_;
    if (spoilt.empty()) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            TxByte b{startUs + (i + 1) * charUs + i * gapUs, bytes[i], QString(), from, frame};
            // Only the last byte carries the text, so WriteDue logs the frame when it has gone out
            // completely.
            if (i + 1 == bytes.size())
                b.doneText = QStringLiteral("TX %1").arg(Hex(bytes));
            tx_.push_back(std::move(b));
        }
        return;
    }
    // A running hash (FNV-1a) over the bytes of all colliding frames supplies the garbled values,
    // so the same collision gives the same bytes in every run.
    std::uint32_t h = 2166136261U;
    const auto mix = [&h](std::uint8_t v) { h = (h ^ v) * 16777619U; };
    for (const std::uint8_t v : bytes)
        mix(v);
    for (const TxByte& b : tx_) {
        // Whole frames are spoilt, not just the overlapping bytes. The stretch grows to cover what
        // is still queued of them; bytes already written are gone from tx_ and stay as they were.
        if (std::find(spoilt.begin(), spoilt.end(), b.frame) != spoilt.end()) {
            first = std::min(first, b.dueUs - charUs);
            last = std::max(last, b.dueUs);
            mix(b.value);
        }
    }
    tx_.erase(std::remove_if(tx_.begin(), tx_.end(),
                             [&spoilt](const TxByte& b) {
                                 return std::find(spoilt.begin(), spoilt.end(), b.frame) !=
                                        spoilt.end();
                             }),
              tx_.end());
    // Length of the stretch in characters, rounded to nearest. With 1000 us a character, frames
    // over 10000 to 18000 and 15000 to 23000 give (13000 + 500) / 1000 = 13 bytes.
    const std::size_t count = std::max<std::uint64_t>(1, (last - first + charUs / 2) / charUs);
    Bytes garbled;
    for (std::size_t i = 0; i < count; ++i) {
        mix(static_cast<std::uint8_t>(i));
        garbled.push_back(static_cast<std::uint8_t>(h >> 24));
    }
    // Never a frame that passes: two answers at once are never taken for one.
    if (garbled.size() >= 3 &&
        CheckCRC(garbled, static_cast<std::int16_t>(std::min<std::size_t>(garbled.size(), 256))))
        garbled.back() = static_cast<std::uint8_t>(~garbled.back());
    for (std::size_t i = 0; i < count; ++i) {
        TxByte b{first + (i + 1) * charUs, garbled[i], QString(), -1, frame};
        if (i + 1 == count)
            b.doneText = QStringLiteral("TX %1  (collision)").arg(Hex(garbled));
        tx_.push_back(std::move(b));
    }
    // The new stretch may begin before bytes of other frames that are still queued. The stable
    // sort keeps bytes with equal times in the order they were added.
    std::stable_sort(tx_.begin(), tx_.end(),
                     [](const TxByte& a, const TxByte& b) { return a.dueUs < b.dueUs; });
}

// Turns the times on the wire into the times at which the adapter passes the bytes on. WriteDue
// uses one index for this result and for tx_, so both must keep the same order.
std::vector<std::uint64_t> PtySimulator::DeliveryUs() const {
    std::vector<std::uint64_t> wire;
    wire.reserve(tx_.size());
    for (const TxByte& b : tx_)
        wire.push_back(b.dueUs);
    return options_.adapter.DeliveryUs(wire);
}

// Needs at least one byte, since the last one gets the log text; ReadMaster calls it only after a
// read that brought some. Frame number 0 belongs to no module's frame, as Queue counts from 1, so
// a collision does not remove an echo.
void PtySimulator::Echo(const Bytes& bytes, std::uint64_t fromUs, const LineSettings& line) {
    // A 2-wire adapter hears its own transmitter: the client's bytes come back as they leave.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        tx_.push_back(TxByte{fromUs + line.CharsUs(i + 1), bytes[i], QString(), kEcho, 0});
    tx_.back().doneText = QStringLiteral("echo %1").arg(Hex(bytes));
    std::stable_sort(tx_.begin(), tx_.end(),
                     [](const TxByte& a, const TxByte& b) { return a.dueUs < b.dueUs; });
}

// Writes the bytes at the front of tx_ whose delivery time has come, up to 512 in one call. What
// is left over is already due, so the next poll returns at once and the rest follows.
void PtySimulator::WriteDue() {
    if (tx_.empty())
        return;
    if (!ClientPresent()) {
        tx_.clear();
        return;
    }
    const std::uint64_t now = NowUs();
    std::uint8_t buf[512];
    std::size_t n = 0;
    const std::vector<std::uint64_t> delivery = DeliveryUs();
    while (n < tx_.size() && n < sizeof buf && delivery[n] <= now) {
        buf[n] = tx_[n].value;
        ++n;
    }
    if (n == 0)
        return;
    const ssize_t w = write(master_, buf, n);
    // A full terminal keeps the bytes queued for another try; any other error drops them, since
    // trying again at once would only repeat it.
    writeBlocked_ = w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (w <= 0) {
        if (!writeBlocked_) {
            Say(QStringLiteral("write failed: %1; dropped").arg(std::strerror(errno)));
            tx_.clear();
        }
        return;
    }
    // write may take fewer bytes than offered. Only those taken leave the queue, and a frame is
    // logged when its last byte is among them.
    for (ssize_t i = 0; i < w; ++i) {
        if (!tx_.front().doneText.isEmpty())
            Say(tx_.front().doneText);
        tx_.pop_front();
    }
}

// Undoes what Start set up, as far as it got. Each step clears its flag or descriptor, so the call
// may be repeated.
void PtySimulator::Cleanup() {
    if (listed_ && store_) {
        const QString key = QStringLiteral("COM%1").arg(options_.comPort);
        // Deleted only while it still names this link; somebody else may have pointed the COM name
        // elsewhere in the meantime.
        if (store_->GetSetting("Ports", key, QString()) == linkPath_)
            store_->DeleteSetting("Ports", key);
        listed_ = false;
    }
    if (linkMade_) {
        const QByteArray link = QFile::encodeName(linkPath_);
        char target[512] = {};
        // readlink adds no terminating zero, so the length n is what counts. If another simulator
        // has since taken over the path, the target differs and its link is left alone.
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromLocal8Bit(target, static_cast<int>(n)) == ptsPath_)
            unlink(link.constData());
        linkMade_ = false;
    }
    for (int* fd : {&inotify_, &master_, &slave_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

}  // namespace tqm
