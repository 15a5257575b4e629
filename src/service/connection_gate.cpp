// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/connection_gate.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "service/log.h"

namespace service {
namespace {

using namespace std::chrono_literals;

// How often the door looks at the heads awaited and the refused clients.
constexpr int kRoundMilliseconds = 200;
// A refused client gets this long to read the answer while what it sends is dropped: a socket
// closed with unread bytes would reset the connection, and the answer with it.
constexpr auto kRefusedLinger = 2s;
constexpr std::size_t kMostRefused = 256;  // beyond, the oldest refused are closed sooner

constexpr std::string_view kBusy =
    "Служба прогнозов занята: открыто слишком много соединений. Повторите запрос через несколько "
    "секунд.\n";

const std::string& busyAnswer() {
    static const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Retry-After: " +
        std::to_string(ConnectionGate::kRetryAfterSeconds) +
        "\r\n"
        "Content-Length: " +
        std::to_string(kBusy.size()) +
        "\r\n"
        "Connection: close\r\n"
        "\r\n" +
        std::string(kBusy);
    return answer;
}

}  // namespace

ConnectionGate::ConnectionGate(unsigned maxConnections, std::chrono::seconds headDeadline)
    : maxConnections_(maxConnections), headDeadline_(headDeadline) {}

ConnectionGate::~ConnectionGate() {
    stop();
}

bool ConnectionGate::start(int listening, Admit admit) {
    listening_ = listening;
    admit_ = std::move(admit);
    // Non-blocking, so that a client gone between the wake-up and the accept holds no one.
    const int flags = fcntl(listening_, F_GETFL);
    if (flags < 0 || fcntl(listening_, F_SETFL, flags | O_NONBLOCK) != 0 ||
        pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    thread_ = std::thread(&ConnectionGate::run, this);
    return true;
}

void ConnectionGate::stop() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    for (const Refused& client : refused_) {
        close(client.socket);
    }
    refused_.clear();
}

void ConnectionGate::opened(const void* connection, int socket) {
    const std::lock_guard lock(mutex_);
    admitted_.erase(socket);
    connections_[connection] = Connection{socket, Clock::now(), true, false};
}

void ConnectionGate::headReceived(const void* connection) {
    const std::lock_guard lock(mutex_);
    if (const auto found = connections_.find(connection); found != connections_.end()) {
        found->second.awaitingHead = false;
    }
}

void ConnectionGate::answered(const void* connection) {
    const std::lock_guard lock(mutex_);
    if (const auto found = connections_.find(connection); found != connections_.end()) {
        found->second.awaitingHead = true;
        found->second.since = Clock::now();
    }
}

void ConnectionGate::closed(const void* connection) {
    // The library closes the socket only after this: cutLateHeads() never meets a closed one.
    const std::lock_guard lock(mutex_);
    connections_.erase(connection);
}

void ConnectionGate::run() {
    std::vector<pollfd> watched;
    for (;;) {
        watched.assign({{wake_[0], POLLIN, 0}, {listening_, POLLIN, 0}});
        for (const Refused& client : refused_) {
            watched.push_back({client.socket, POLLIN, 0});
        }
        const int ready = poll(watched.data(), watched.size(), kRoundMilliseconds);
        if (ready < 0 && errno != EINTR) {
            qCWarning(lcService, "the door stopped: %s", std::strerror(errno));
            return;
        }
        if (watched[0].revents != 0) {
            return;
        }
        const Clock::time_point now = Clock::now();
        // What refused clients send is dropped until they close or their time is over.
        for (std::size_t i = 0; i < refused_.size(); ++i) {
            Refused& client = refused_[i];
            bool done = now >= client.until;
            if (watched[i + 2].revents != 0) {
                std::array<char, 4096> dropped{};
                const ssize_t count = recv(client.socket, dropped.data(), dropped.size(), 0);
                done = done || count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
            }
            if (done) {
                close(client.socket);
                client.socket = -1;
            }
        }
        std::erase_if(refused_, [](const Refused& client) { return client.socket < 0; });
        if (watched[1].revents != 0) {
            acceptAll();
        }
        cutLateHeads(now);
    }
}

void ConnectionGate::acceptAll() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        const int socket = accept4(listening_, reinterpret_cast<sockaddr*>(&address), &size,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, most often: those waiting are taken at the next round.
                qCWarning(lcService, "a connection not accepted: %s", std::strerror(errno));
            }
            return;
        }
        bool admitted = false;
        {
            const std::lock_guard lock(mutex_);
            if (connections_.size() + admitted_.size() < maxConnections_) {
                admitted_[socket] = Clock::now();
                admitted = true;
            }
        }
        if (!admitted) {
            refuse(socket);
        } else if (!admit_(socket, reinterpret_cast<const sockaddr*>(&address), size)) {
            const std::lock_guard lock(mutex_);
            admitted_.erase(socket);
        }
    }
}

void ConnectionGate::refuse(int socket) {
    qCInfo(lcService, "%u connections open: one more answered 503", maxConnections_);
    const std::string& answer = busyAnswer();
    // A few hundred bytes: a new connection's buffer takes them whole.
    if (send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        close(socket);
        return;
    }
    shutdown(socket, SHUT_WR);
    if (refused_.size() >= kMostRefused) {
        close(refused_.front().socket);
        refused_.erase(refused_.begin());
    }
    refused_.push_back({socket, Clock::now() + kRefusedLinger});
}

void ConnectionGate::cutLateHeads(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    // Given to the library but never opened: it gave up on them (it had no memory for them).
    std::erase_if(admitted_, [&](const auto& entry) { return now - entry.second > 2s; });
    for (auto& [handle, connection] : connections_) {
        if (connection.awaitingHead && !connection.cut && now - connection.since > headDeadline_) {
            // The library's thread sees the connection end, and closes it.
            shutdown(connection.socket, SHUT_RDWR);
            connection.cut = true;
            qCInfo(lcService, "no whole request within %lld s: the connection is closed",
                   static_cast<long long>(headDeadline_.count()));
        }
    }
}

}  // namespace service
