// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/socket.h>

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// The forecast service's door: connections are accepted here and handed to the HTTP library up to
// a bound; beyond it each is answered "503 Service Unavailable" with Retry-After at once, instead
// of waiting unanswered or being reset. A request's head must come whole within a deadline counted
// from the connection's start or from the end of the answer before, not renewed by each byte:
// a client that sends a byte at a time holds a place for no longer than that.
namespace service {

class ConnectionGate final {
  public:
    using Clock = std::chrono::steady_clock;
    // Gives the library a new connection's socket (non-blocking); false when it did not take it,
    // the socket then closed by the library.
    using Admit = std::function<bool(int socket, const sockaddr* address, socklen_t size)>;

    // Seconds a 503 asks the client to wait before it tries again.
    static constexpr int kRetryAfterSeconds = 5;

    ConnectionGate(unsigned maxConnections, std::chrono::seconds headDeadline);
    ~ConnectionGate();
    Q_DISABLE_COPY_MOVE(ConnectionGate)

    // Accepts on listening, in a thread of its own, until stop(); false, with errno, when that
    // thread can't run.
    bool start(int listening, Admit admit);
    void stop();

    // What the library tells of the connections it took, each named by its own handle: taken,
    // with its socket; a request's head received whole; its answer sent; closed.
    void opened(const void* connection, int socket);
    void headReceived(const void* connection);
    void answered(const void* connection);
    void closed(const void* connection);

  private:
    struct Connection {
        int socket = -1;
        Clock::time_point since;  // the head has been awaited since then
        bool awaitingHead = true;
        bool cut = false;
    };
    struct Refused {
        int socket = -1;
        Clock::time_point until;  // what the client still sends is read and dropped till then
    };

    void run();
    void acceptAll();
    void refuse(int socket);
    void cutLateHeads(Clock::time_point now);

    const unsigned maxConnections_;
    const std::chrono::seconds headDeadline_;
    int listening_ = -1;
    int wake_[2] = {-1, -1};
    Admit admit_;
    std::thread thread_;

    std::mutex mutex_;
    std::map<const void*, Connection> connections_;
    std::map<int, Clock::time_point> admitted_;  // sockets given to the library, not yet opened
    std::vector<Refused> refused_;               // the door thread's own
};

}  // namespace service
