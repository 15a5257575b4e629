// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "service/mp3_cache.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace weather {
class ForecastSource;
}
namespace voice {
class SpeechEngines;
}

// The forecast addresses served over HTTP on 127.0.0.1: each connection in a thread of its own,
// so a slow client or a slow weather service holds up no one else, and a connection that sends
// nothing for a while is closed.
namespace service {

struct ServiceOptions {
    int listenSocket = -1;   // a listening socket to take over (socket activation), or
    std::uint16_t port = 0;  // else a port on 127.0.0.1 to listen on; 0 lets the system pick
    unsigned connectionTimeout = 15;  // seconds a client may stay silent
    unsigned maxConnections = 64;
};

class HttpService final {
  public:
    using Clock = std::chrono::steady_clock;

    // cacheBytes: how much of finished MP3s to keep in memory; engines speak the others.
    HttpService(weather::ForecastSource& source, voice::SpeechEngines& engines,
                std::size_t cacheBytes = std::size_t{32} * 1024 * 1024);
    ~HttpService();
    Q_DISABLE_COPY_MOVE(HttpService)

    // Starts answering; false with errorString() when the socket can't be used.
    bool start(const ServiceOptions& options);
    void stop();
    const std::string& errorString() const { return error_; }
    // The port actually listened on.
    std::uint16_t port() const { return port_; }

    // No connection open, and none since this long ago.
    bool idleFor(Clock::duration duration) const;
    // Drops the finished MP3s kept in memory, for the memory of an idle service.
    void forgetSpoken() { cache_.clear(); }

  private:
    struct Stream;
    friend struct Callbacks;
    // Queues the answer to a forecast address; false when the connection must be closed.
    bool answerForecast(MHD_Connection* connection, std::string_view method,
                        const std::string& path);

    weather::ForecastSource& source_;
    voice::SpeechEngines& engines_;
    Mp3Cache cache_;
    MHD_Daemon* daemon_ = nullptr;
    std::string error_;
    std::uint16_t port_ = 0;
    std::atomic<int> openConnections_{0};
    std::atomic<Clock::rep> lastActivity_;
};

}  // namespace service
