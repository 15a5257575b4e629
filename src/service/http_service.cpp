// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/http_service.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "places/coordinates.h"
#include "service/forecast_path.h"
#include "service/forecast_reply.h"
#include "service/log.h"
#include "voice/speech_engines.h"
#include "weather/forecast_source.h"

namespace service {

namespace {

// The request line and headers of a forecast request are a few hundred bytes; more than this is
// answered 414 or 431 by the HTTP library.
constexpr std::size_t kConnectionMemory = std::size_t{16} * 1024;
constexpr std::size_t kStreamBlock = std::size_t{16} * 1024;

constexpr std::string_view kNotFound =
    "Нет такого прогноза. Адрес прогноза: /широта,долгота/N.mp3, где N от 0 до 5.\n";
constexpr std::string_view kBadPlace =
    "Место задано неверно: широта от -90 до 90 и долгота от -180 до 180, в градусах, через "
    "запятую.\n";
constexpr std::string_view kBadMethod = "Прогнозы отдаются только на запросы GET и HEAD.\n";

// A request's method or path as the log shows it: the client chose its bytes, so control
// characters (a line break would make a log line of its own) become "?" and the length is capped.
std::string printable(std::string_view text) {
    constexpr std::size_t kLongest = 200;
    std::string shown;
    for (const char c : text.substr(0, kLongest)) {
        const auto byte = static_cast<unsigned char>(c);
        shown.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
    }
    if (text.size() > kLongest) {
        shown += "...";
    }
    return shown;
}

HttpService::Clock::rep nowTicks() {
    return HttpService::Clock::now().time_since_epoch().count();
}

bool queueText(MHD_Connection* connection, unsigned status, std::string_view text) {
    // The texts are constants of this file, so the library need not copy them.
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) {
        return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
}

void logLibrary(void* /*self*/, const char* format, va_list arguments) {
    std::array<char, 512> line{};
    std::vsnprintf(line.data(), line.size(), format, arguments);
    std::string_view text(line.data());
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    qCInfo(lcService, "HTTP: %.*s", static_cast<int>(text.size()), text.data());
}

// A socket listening on 127.0.0.1:port (0: one the system picks), bound here rather than by the
// HTTP library so that a port in use is told as such; -1, with why, when it can't be.
int listenOnLoopback(std::uint16_t port, std::string* why) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (listening >= 0 && setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        listen(listening, SOMAXCONN) == 0) {
        return listening;
    }
    const int error = errno;
    *why = "не удаётся принимать соединения на 127.0.0.1:" + std::to_string(port) + ": " +
           (error == EADDRINUSE ? std::string("порт занят другой программой")
                                : std::string(std::strerror(error)));
    if (listening >= 0) {
        close(listening);
    }
    return -1;
}

}  // namespace

// One forecast spoken into its response as the client reads it. The speech starts when the
// response's body is first asked for, so a HEAD request speaks nothing.
struct HttpService::Stream {
    Mp3Cache* cache = nullptr;
    voice::SpeechEngines* engines = nullptr;
    std::string address;
    std::string version;
    std::string text;

    std::mutex mutex;
    std::condition_variable changed;
    std::string data;  // everything spoken so far
    bool done = false;
    bool spoken = false;
    bool cancelled = false;
    std::thread speaker;

    void speak() {
        std::string exactStart;
        const bool ok = engines->speakMp3(
            text,
            [this](const unsigned char* piece, std::size_t size) {
                const std::lock_guard lock(mutex);
                if (cancelled) {
                    return false;
                }
                data.append(reinterpret_cast<const char*>(piece), size);
                changed.notify_all();
                return true;
            },
            &exactStart);
        std::string whole;
        {
            const std::lock_guard lock(mutex);
            done = true;
            spoken = ok && !cancelled;
            // Kept with the start that tells its true length, now that it is known.
            if (spoken && !version.empty() && exactStart.size() <= data.size()) {
                whole = data;
                whole.replace(0, exactStart.size(), exactStart);
            }
            changed.notify_all();
        }
        if (!ok) {
            qCWarning(lcService, "%s: the speech stopped before the end", address.c_str());
        }
        if (!whole.empty()) {
            cache->insert(address, version, std::move(whole));
        }
    }

    static ssize_t read(void* self, std::uint64_t position, char* buffer, std::size_t max) {
        auto* stream = static_cast<Stream*>(self);
        std::unique_lock lock(stream->mutex);
        if (!stream->speaker.joinable()) {
            stream->speaker = std::thread(&Stream::speak, stream);
        }
        stream->changed.wait(lock, [&] { return stream->data.size() > position || stream->done; });
        if (stream->data.size() > position) {
            const std::size_t size = std::min<std::size_t>(max, stream->data.size() - position);
            std::copy_n(stream->data.data() + position, size, buffer);
            return static_cast<ssize_t>(size);
        }
        // A speech that broke off closes the connection without the chunked body's end, so the
        // client sees that the answer is incomplete.
        return stream->spoken ? MHD_CONTENT_READER_END_OF_STREAM
                              : MHD_CONTENT_READER_END_WITH_ERROR;
    }

    static void release(void* self) {
        auto* stream = static_cast<Stream*>(self);
        {
            const std::lock_guard lock(stream->mutex);
            stream->cancelled = true;
        }
        if (stream->speaker.joinable()) {
            stream->speaker.join();
        }
        delete stream;
    }
};

struct Callbacks {
    static MHD_Result answer(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char* /*version*/, const char* /*upload*/,
                             std::size_t* /*uploadSize*/, void** /*state*/) {
        auto* service = static_cast<HttpService*>(self);
        const std::string_view verb(method);
        if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
            qCInfo(lcService, "%s %s: not allowed", printable(verb).c_str(),
                   printable(url).c_str());
            return queueText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, kBadMethod) ? MHD_YES
                                                                                  : MHD_NO;
        }
        return service->answerForecast(connection, verb, url) ? MHD_YES : MHD_NO;
    }

    static void connectionChanged(void* self, MHD_Connection* /*connection*/,
                                  void** /*socketState*/, MHD_ConnectionNotificationCode change) {
        auto* service = static_cast<HttpService*>(self);
        service->lastActivity_ = nowTicks();
        if (change == MHD_CONNECTION_NOTIFY_STARTED) {
            ++service->openConnections_;
        } else {
            --service->openConnections_;
        }
    }
};

HttpService::HttpService(weather::ForecastSource& source, voice::SpeechEngines& engines,
                         std::size_t cacheBytes)
    : source_(source), engines_(engines), cache_(cacheBytes), lastActivity_(nowTicks()) {}

HttpService::~HttpService() {
    stop();
}

bool HttpService::start(const ServiceOptions& options) {
    int listening = options.listenSocket;
    if (listening < 0) {
        listening = listenOnLoopback(options.port, &error_);
        if (listening < 0) {
            return false;
        }
    }
    // A thread per connection, so a slow client or weather service stalls no one else; ITC, so
    // that a finished connection's thread wakes the listening one, which counts it as closed.
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION |
                           MHD_USE_POLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Callbacks::answer, this, MHD_OPTION_EXTERNAL_LOGGER,
        &logLibrary, this, MHD_OPTION_LISTEN_SOCKET, listening, MHD_OPTION_CONNECTION_TIMEOUT,
        options.connectionTimeout, MHD_OPTION_CONNECTION_LIMIT, options.maxConnections,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connectionChanged, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        if (listening != options.listenSocket) {
            close(listening);
        }
        error_ = options.listenSocket >= 0 ? "не удаётся принимать соединения на переданном сокете"
                                           : "не удаётся принимать соединения на 127.0.0.1:" +
                                                 std::to_string(options.port);
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info != nullptr ? info->port : options.port;
    lastActivity_ = nowTicks();
    return true;
}

void HttpService::stop() {
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

bool HttpService::idleFor(Clock::duration duration) const {
    const Clock::time_point last{Clock::duration{lastActivity_.load()}};
    return openConnections_.load() == 0 && Clock::now() - last >= duration;
}

bool HttpService::answerForecast(MHD_Connection* connection, std::string_view method,
                                 const std::string& path) {
    const auto parsed = parseForecastPath(path);
    if (const auto* error = std::get_if<PathError>(&parsed)) {
        const bool badPlace = *error == PathError::BadPlace;
        qCInfo(lcService, "%.*s %s: %s", static_cast<int>(method.size()), method.data(),
               printable(path).c_str(), badPlace ? "bad place" : "not found");
        return badPlace ? queueText(connection, MHD_HTTP_BAD_REQUEST, kBadPlace)
                        : queueText(connection, MHD_HTTP_NOT_FOUND, kNotFound);
    }
    const ForecastPath& request = std::get<ForecastPath>(parsed);
    const std::string place = places::exactCoordinatesText(request.latitude, request.longitude);
    const weather::ForecastResult result =
        source_.forecastFor(weather::Place{request.latitude, request.longitude});
    if (!result.fresh) {
        qCWarning(lcService, "weather for %s: %s%s", place.c_str(),
                  result.reason.empty() ? "no answer" : result.reason.c_str(),
                  result.forecast ? "; an older forecast is read" : "; no forecast to read");
    }
    const Reply reply = composeReply(result, request.number, std::time(nullptr));
    qCInfo(lcService, "%.*s %s: days %d-%d: %s", static_cast<int>(method.size()), method.data(),
           path.c_str(), reply.firstDay, reply.lastDay, reply.text.c_str());

    const std::string address = forecastPathText(request);
    MHD_Response* response = nullptr;
    if (const auto whole = reply.version.empty() ? nullptr : cache_.find(address, reply.version)) {
        response = MHD_create_response_from_buffer(whole->size(), const_cast<char*>(whole->data()),
                                                   MHD_RESPMEM_MUST_COPY);
    } else {
        auto* stream = new Stream;
        stream->cache = &cache_;
        stream->engines = &engines_;
        stream->address = address;
        stream->version = reply.version;
        stream->text = reply.text;
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &Stream::read,
                                                     stream, &Stream::release);
        if (response == nullptr) {
            delete stream;
        }
    }
    if (response == nullptr) {
        return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "audio/mpeg");
    const bool queued = MHD_queue_response(connection, MHD_HTTP_OK, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
}

}  // namespace service
