#pragma once
// A TCP server on the loopback that plays a device server or a gateway from a script: it runs
// on a thread of its own (the command line under test waits on its port without an event
// loop), takes one connection at a time, and answers each complete request with what the
// script returns; an empty answer closes the connection. Listens on a port the system picks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "rtu/bytes.h"

namespace tqm::testing {

class ScriptedTcpServer {
  public:
    // How long the request at the front of what arrived is: 0 while it is incomplete.
    using Framing = std::function<std::size_t(const Bytes&)>;
    // The answer to one request; empty closes the connection.
    using Script = std::function<Bytes(const Bytes&)>;

    // An RTU read or write request: eight bytes.
    static std::size_t RtuRequest(const Bytes& b) { return b.size() >= 8 ? 8 : 0; }
    // A Modbus TCP ADU: the header's length field counts what follows it.
    static std::size_t MbapRequest(const Bytes& b) {
        if (b.size() < 6)
            return 0;
        const std::size_t total = 6 + ((std::size_t{b[4]} << 8) | b[5]);
        return b.size() >= total ? total : 0;
    }

    ScriptedTcpServer(Framing framing, Script script)
        : framing_(std::move(framing)), script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedTcpServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    ScriptedTcpServer(const ScriptedTcpServer&) = delete;
    ScriptedTcpServer& operator=(const ScriptedTcpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Every request received so far, in order.
    std::vector<Bytes> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    // Waits in slices of 50 ms so that the destructor ends the thread promptly.
    bool WaitReadable(int fd) const {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, 50);
            if (n > 0)
                return true;
            if (n < 0)
                return false;
        }
        return false;
    }
    void Run() {
        while (WaitReadable(listener_)) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            Serve(client);
            ::close(client);
        }
    }
    void Serve(int client) {
        Bytes in;
        std::uint8_t buf[512];
        while (WaitReadable(client)) {
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0)
                return;
            in.insert(in.end(), buf, buf + n);
            while (const std::size_t len = framing_(in)) {
                const Bytes request(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(len));
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(len));
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request);
                }
                const Bytes answer = script_(request);
                if (answer.empty())
                    return;
                if (::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(answer.size()))
                    return;
            }
        }
    }

    Framing framing_;
    Script script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
};

}  // namespace tqm::testing
