#pragma once

#include <poll.h>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "sim/model/module_model.h"
#include "sim/model/pty_line.h"
#include "sim/sim_options.h"

namespace tqm {

class QtSettingsStore;

// Puts a ModuleModel (or several, sharing the line as on an RS-485 bus) on a pseudo-terminal of
// its own and runs it in real time, behind the adapter of the options (AdapterModel): a latency
// timer holds what goes to the client, an echo returns what the client writes.
//
// The simulator keeps its own descriptor of the slave side open: with no slave open at all the
// master reports a hang-up on every poll, a busy loop. So the master never sees a client come
// or go; instead an inotify watch on the slave's device node counts the opens and final closes
// of everybody else (the kernel reports each open, and the last close of each open file). Only
// while a client has the port open does the module answer or auto-send; when the last client
// closes it, everything still queued either way is flushed, so no late reply greets the next
// opener.
//
// A request ends after 3.5 character times of silence (at least 4 ms: a pty delivers a whole
// write at once, but a scheduler hiccup should not cut a frame). The client's settings are read
// from the master with TCGETS2 at that moment and must agree with the module's (see
// PtyLineMatches). Replies leave byte by byte at the module's line speed, so a client sees the
// same bursts and gaps as on a real line. With several modules, each hears the request only at
// its own settings and answers after its own turnaround; answers that overlap on the line are
// replaced by what a receiver makes of two drivers at once: garbled bytes over the stretch both
// cover, never a frame with a good CRC.
class PtySimulator {
  public:
    explicit PtySimulator(const SimOptions& options);
    ~PtySimulator();
    PtySimulator(const PtySimulator&) = delete;
    PtySimulator& operator=(const PtySimulator&) = delete;

    // Creates the pseudo-terminal, the link and the settings entry. False with a reason.
    bool Start(QString& error);
    // Runs until SIGINT, SIGTERM, SIGHUP or "quit" on standard input; returns the exit code.
    int Run();
    // The pseudo-terminal's slave side, once started.
    const QString& Device() const { return ptsPath_; }

  private:
    struct TxByte {
        std::uint64_t dueUs;
        std::uint8_t value;
        // The frame's text, on its last byte: printed once it has gone out.
        QString doneText;
        int from = 0;  // which module; -1 for the bytes of a collision, kEcho for an echo
        std::uint64_t frame = 0;
    };

    static constexpr int kEcho = -2;

    std::uint64_t NowUs() const;
    void Say(const QString& line) const;
    // The steps of Start; each false with a reason where it can fail.
    bool CatchSignals(QString& error);
    bool OpenPty(QString& error);
    void WatchClients();
    bool MakeLink(QString& error);
    void TakeStoredCodes();
    void ListPort();
    // The steps of one round of Run.
    int PollTimeoutMs() const;
    void HandleReady(const std::array<pollfd, 4>& fds);
    void ReadStdin();
    void DoWhatIsDue();
    void HandleSignal(int sig);
    void HandleCommand(const QString& command);
    void HandleInotify();
    void ReadMaster();
    void EndOfFrame();
    void Enqueue(const std::vector<Transmission>& txs, std::uint64_t fromUs, int from);
    // Bytes [start, end) of module `from` at charUs each: queued, or collided with another's.
    void Queue(const Bytes& bytes, std::uint64_t startUs, std::uint64_t charUs, std::uint64_t gapUs,
               int from);
    // The first module and those beside it.
    std::vector<ModuleModel*> Modules();
    std::vector<const ModuleModel*> Modules() const;
    void PrintModule(ModuleModel& model, bool several);
    void WriteDue();
    // When each byte queued towards the client leaves the adapter (its latency timer).
    std::vector<std::uint64_t> DeliveryUs() const;
    // The client's bytes, written from fromUs on at the line's speed, coming back.
    void Echo(const Bytes& bytes, std::uint64_t fromUs, const LineSettings& line);
    // Drops everything queued towards the client, and what it wrote when clientInput is set.
    void Flush(bool clientInput);
    void PowerCycle();
    // A production line: the module taken off the line, another one put on.
    void RemoveModule();
    void NextModule(const QString& forget);
    void PrintStatus();
    bool ClientLine(PtyLine& line) const;
    bool ClientPresent() const { return clients_ > 0 || !inotifyWorks_; }
    std::uint64_t FrameGapUs() const;
    std::uint64_t NextWakeUs() const;
    void Cleanup();

    SimOptions options_;
    ModuleModel model_;
    std::vector<ModuleModel> others_;
    std::uint32_t modulesPut_ = 0;
    std::unique_ptr<QtSettingsStore> store_;

    int master_ = -1;
    int slave_ = -1;
    int inotify_ = -1;
    bool inotifyWorks_ = true;
    bool stdinOpen_ = true;
    QString ptsPath_;
    QString linkPath_;
    bool linkMade_ = false;
    bool listed_ = false;

    int clients_ = 0;
    Bytes rxFrame_;
    std::uint64_t lastRxUs_ = 0;
    std::deque<TxByte> tx_;
    std::vector<std::uint64_t> txFreeUs_;
    std::uint64_t nextFrame_ = 0;
    bool writeBlocked_ = false;
    QString stdinLine_;
    bool quit_ = false;
    std::int64_t startNs_ = 0;
};

}  // namespace tqm
