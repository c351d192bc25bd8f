/*
 * Runs a program as a child process with its standard streams on two pipes and collects what it
 * prints as time-stamped lines. Start() spawns it and launches the thread running ReadLoop(),
 * which appends lines under mutex_ and signals changed_. WaitFor(), LineAt() and Output() read
 * that shared state under the same mutex. Stop(), also run by the destructor, ends the child,
 * joins the thread and closes the pipes.
 */
#include "bench/sim_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "bench/bench_util.h"

extern char** environ;

namespace tqm::bench {

SimChild::~SimChild() {
    Stop();
}

bool SimChild::Start(const std::string& program, const std::vector<std::string>& args,
                     std::string& error, int timeoutMs) {
    int outPipe[2];
    int inPipe[2];
    // Close-on-exec drops the original descriptors in the child; the dup2 copies made below do not
    // carry the flag and survive.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDERR_FILENO);

    std::vector<std::string> argv0{program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv0)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or read() would never report end of file
    // once the child exits.
    close(outPipe[1]);
    close(inPipe[0]);
    out_ = outPipe[0];
    in_ = inPipe[1];
    if (rc != 0) {
        // With no pid, Stop() signals nothing and just closes the two pipe ends stored above.
        pid_ = -1;
        error = program + ": " + std::strerror(rc);
        return false;
    }
    reader_ = std::thread([this] { ReadLoop(); });
    if (WaitFor(" ready", -1, timeoutMs) < 0) {
        error = "the simulator did not get ready:\n" + Output();
        Stop();
        return false;
    }
    return true;
}

void SimChild::ReadLoop() {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(out_, buf, sizeof buf);
        // Taken before locking, so a wait for the mutex does not delay the stamp. Lines completed
        // by the same read share it.
        const std::int64_t now = MonotonicNs();
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
            eof_ = true;
            changed_.notify_all();
            return;
        }
        partial_.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        // A read may end mid-line: "A\nB" stores "A" and keeps "B" in partial_ until its newline
        // comes.
        while ((nl = partial_.find('\n')) != std::string::npos) {
            lines_.push_back({now, partial_.substr(0, nl)});
            partial_.erase(0, nl + 1);
        }
        changed_.notify_all();
    }
}

long SimChild::WaitFor(const std::string& needle, long from, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    long next = from + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (; next < static_cast<long>(lines_.size()); ++next) {
            if (lines_[static_cast<std::size_t>(next)].text.find(needle) != std::string::npos)
                return next;
        }
        if (eof_)
            return -1;
        // Lines that arrived just as the time ran out are still searched once.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout &&
            next >= static_cast<long>(lines_.size()))
            return -1;
    }
}

long SimChild::LineCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long>(lines_.size());
}

SimChild::Line SimChild::LineAt(long i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.at(static_cast<std::size_t>(i));
}

std::string SimChild::Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const Line& l : lines_)
        all += l.text + "\n";
    return all + partial_;
}

void SimChild::Stop() {
    if (pid_ > 0) {
        // "quit" lets the simulator remove its link and its entry in the tool's settings.
        if (in_ >= 0) {
            [[maybe_unused]] const ssize_t w = write(in_, "quit\n", 5);
            close(in_);
            in_ = -1;
        }
        int status = 0;
        bool gone = false;
        // Polls every 20 ms: SIGTERM goes out after about 1 s, SIGKILL after about 2 s.
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!gone)
                usleep(20000);
            if (i == 50)
                kill(pid_, SIGTERM);
        }
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // The reader uses out_ until end of file, so it is joined before out_ is closed.
    if (reader_.joinable())
        reader_.join();
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

}  // namespace tqm::bench
