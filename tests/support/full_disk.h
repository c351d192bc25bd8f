#pragma once

// A full disk without root and without a mount: the file size limit (RLIMIT_FSIZE) at the size
// a file has, so that nothing can grow any file, with SIGXFSZ ignored, so that a write past the
// limit fails (EFBIG) as a write to a full disk fails (ENOSPC) instead of killing the process.
// In this process for as long as a FullDisk lives, or in a child from its start.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace tqm::testing {

class FullDisk {
  public:
    // Files may have `bytes` and no more.
    explicit FullDisk(std::uint64_t bytes) {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &was_) == 0;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ok_ = ok_ && ::sigaction(SIGXFSZ, &ignore, &action_) == 0;
        rlimit now = was_;
        now.rlim_cur = static_cast<rlim_t>(bytes);
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &now) == 0;
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &was_);
        ::sigaction(SIGXFSZ, &action_, nullptr);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool ok() const { return ok_; }

    // For a child process (QProcess::setChildProcessModifier), between fork and exec: the
    // ignored signal and the limit are inherited by the program it starts.
    static void InChild(std::uint64_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit now{};
        ::getrlimit(RLIMIT_FSIZE, &now);
        now.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &now);
    }

  private:
    rlimit was_{};
    struct sigaction action_ {};
    bool ok_ = false;
};

}  // namespace tqm::testing
