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

#include "service/connection_gate.h"
#include "service/http_caching.h"
#include "service/mp3_cache.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace weather {
class ForecastSource;
}
namespace voice {
class SpeechEngines;
}

namespace service {
class VoiceChoice;
}

// The forecast addresses served over HTTP on 127.0.0.1: each connection in a thread of its own,
// so a slow client or a slow weather service holds up no one else; a connection that sends
// nothing for a while, or no whole request, is closed (ConnectionGate). Requests on one
// connection (keep-alive, pipelined too) are answered one at a time, in order; a request whose
// Host is not the loopback's gets 421.
namespace service {

struct ServiceOptions {
    int listenSocket = -1;   // a listening socket to take over (socket activation), or
    std::uint16_t port = 0;  // else a port on 127.0.0.1 to listen on; 0 lets the system pick
    // Seconds a client may stay silent, and that it has to send a request's head whole.
    unsigned connectionTimeout = 15;
    unsigned maxConnections = 64;  // more at once are answered 503 at once
};

class HttpService final {
  public:
    using Clock = std::chrono::steady_clock;

    // cacheBytes: how much of finished MP3s to keep in memory; engines speak the others. The
    // forecasts are spoken in the voice that voices has chosen at the time of each request.
    HttpService(weather::ForecastSource& source, VoiceChoice& voices, voice::SpeechEngines& engines,
                std::size_t cacheBytes = std::size_t{32} * 1024 * 1024);
    ~HttpService();
    Q_DISABLE_COPY_MOVE(HttpService)

    // Starts answering; false with errorString() when the socket can't be used.
    bool start(const ServiceOptions& options);
    void stop();
    const std::string& errorString() const { return error_; }
    // The port actually listened on.
    std::uint16_t port() const { return port_; }

    // No request being answered, and none answered since this long ago.
    bool idleFor(Clock::duration duration) const;
    // Drops the finished MP3s kept in memory, for the memory of an idle service.
    void forgetSpoken() { cache_.clear(); }

  private:
    struct Stream;
    friend struct Callbacks;
    // Queues the answer to a forecast address; false when the connection must be closed.
    bool answerForecast(MHD_Connection* connection, std::string_view method,
                        const std::string& path);
    // The voices' requests (voice_requests.h); false when the connection must be closed.
    bool answerVoices(MHD_Connection* connection, std::string_view method, const std::string& path);
    bool answerVoiceChange(MHD_Connection* connection, const std::string& body);
    // Queues the MP3 kept under key, or else text spoken in voice as it streams; a GET of a
    // forecast (journal) is written in the journal.
    bool answerSpeech(MHD_Connection* connection, const std::string& key,
                      const std::string& version, const std::string& voice, const std::string& text,
                      const std::string& request, std::string_view method, bool journal,
                      const Caching& caching);

    void requestStarted(MHD_Connection* connection);
    void requestEnded(MHD_Connection* connection);

    weather::ForecastSource& source_;
    VoiceChoice& voices_;
    voice::SpeechEngines& engines_;
    Mp3Cache cache_;
    std::unique_ptr<ConnectionGate> gate_;
    MHD_Daemon* daemon_ = nullptr;
    int ownSocket_ = -1;  // the listening socket made here, closed here
    std::string error_;
    std::uint16_t port_ = 0;
    std::atomic<int> requestsInProgress_{0};
    std::atomic<Clock::rep> lastActivity_;
};

}  // namespace service
