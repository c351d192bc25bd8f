#pragma once

#include <sys/types.h>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tqm::bench {

// tqm8lk-sim as a child process whose output is read by a thread of its own. The simulator
// prints "TX <frame>" straight after the write of a frame's last byte; the thread is blocked in
// read() on the pipe and stamps each line with CLOCK_MONOTONIC the moment it arrives, so the
// stamp trails the write by one pipe wake-up (tens of microseconds), not by whatever the
// window's thread is busy with.
class SimChild {
  public:
    struct Line {
        std::int64_t ns;
        std::string text;
    };

    SimChild() = default;
    ~SimChild();
    SimChild(const SimChild&) = delete;
    SimChild& operator=(const SimChild&) = delete;

    // Starts program with args and waits until it says "ready" (false with a reason).
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
               int timeoutMs = 10000);
    // Waits until a line containing `needle` arrives after line number `from`; returns its
    // number, or -1 after timeoutMs.
    long WaitFor(const std::string& needle, long from, int timeoutMs);
    // Number of lines seen so far, and a copy of line i.
    long LineCount();
    Line LineAt(long i);
    // Everything printed so far, for a failure message.
    std::string Output();
    // "quit" on its standard input, then SIGTERM, then SIGKILL, whatever answers first.
    void Stop();
    pid_t pid() const { return pid_; }

  private:
    void ReadLoop();

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
    std::string partial_;
    bool eof_ = false;
};

}  // namespace tqm::bench
