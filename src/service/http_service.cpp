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
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "brisolt_version.h"
#include "places/coordinates.h"
#include "service/forecast_path.h"
#include "service/forecast_reply.h"
#include "service/http_caching.h"
#include "service/log.h"
#include "service/request_log.h"
#include "service/service_settings.h"
#include "service/voice_requests.h"
#include "voice/speech.h"
#include "voice/speech_engines.h"
#include "voice/voices.h"
#include "weather/forecast_source.h"

namespace service {

namespace {

// The request line and headers of a forecast request are a few hundred bytes; more than this is
// answered 414 or 431 by the HTTP library.
constexpr std::size_t kConnectionMemory = std::size_t{16} * 1024;
// The block size suggested to the HTTP library for its calls to Stream::read; the max passed to
// each call is what bounds the copy.
constexpr std::size_t kStreamBlock = std::size_t{16} * 1024;

constexpr std::string_view kNotFound =
    "Нет такого прогноза. Адрес прогноза: /широта,долгота/N.mp3, его текст: "
    "/широта,долгота/N.txt, где N от 0 до 5.\n";
constexpr std::string_view kBadPlace =
    "Место задано неверно: широта от -90 до 90 и долгота от -180 до 180, в градусах, через "
    "запятую.\n";
constexpr std::string_view kBadMethod = "Прогнозы отдаются только на запросы GET и HEAD.\n";
constexpr std::string_view kBadHost =
    "Прогнозы отдаются только по адресам 127.0.0.1 и localhost этого компьютера.\n";
constexpr std::string_view kBody = "Запрос прогноза не должен нести тела.\n";
constexpr std::string_view kBadVoiceMethod = "Голос выбирается запросом PUT.\n";
constexpr std::string_view kBadVoiceBody = "Тело запроса: {\"voice\": \"имя голоса\"}.\n";
// A PUT /voice body is a few dozen bytes.
constexpr std::size_t kMostVoiceBody = 1024;

// The access handler's state of one request, from its head to its answer: the body of a PUT
// /voice as it comes, up to its bound.
struct Request {
    bool upload = false;
    std::string body;
    bool tooLong = false;
};

// A request's method or path as the log shows it: the client chose its bytes, so control
// characters (a line break would make a log line of its own) become "?" and the length is capped.
std::string printable(std::string_view text) {
    constexpr std::size_t kLongest = 200;
    std::string shown;
    for (const char c : text.substr(0, kLongest)) {
        // Plain char may be signed; without the cast, the bytes of Cyrillic letters would compare
        // as negative, fall below 0x20 and turn into "?".
        const auto byte = static_cast<unsigned char>(c);
        shown.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
    }
    if (text.size() > kLongest) {
        shown += "...";
    }
    return shown;
}

// The clock's bare count, which fits the atomic lastActivity_; idleFor rebuilds a time point from
// it. The clock is steady, so setting the system time doesn't disturb the idle period.
HttpService::Clock::rep nowTicks() {
    return HttpService::Clock::now().time_since_epoch().count();
}

bool queueText(MHD_Connection* connection, unsigned status, std::string_view text,
               const char* allow = "GET, HEAD") {
    // The texts are constants of this file, so the library need not copy them.
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) {
        return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    }
    const bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
}

// A text made for this answer, copied by the library.
bool queueOwnText(MHD_Connection* connection, unsigned status, const std::string& text,
                  const char* type) {
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
}

const char* requestHeader(MHD_Connection* connection, const char* name) {
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

void logLibrary(void* /*self*/, const char* format, va_list arguments) {
    std::array<char, 512> line{};
    // Longer messages are cut to 511 characters and still end in a zero byte.
    std::vsnprintf(line.data(), line.size(), format, arguments);
    std::string_view text(line.data());
    // The library ends its messages with a line break, and the log adds its own.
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
    // The chain stops at the first call that fails, so errno below belongs to that call.
    // SO_REUSEADDR lets a restarted service bind the port while connections of the previous run
    // are still in TIME_WAIT.
    if (listening >= 0 && setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        listen(listening, SOMAXCONN) == 0) {
        return listening;
    }
    // Saved at once, because building the message and closing the socket may change errno.
    const int error = errno;
    *why = "не удаётся принимать соединения на 127.0.0.1:" + std::to_string(port) + ": " +
           (error == EADDRINUSE ? std::string("порт занят другой программой")
                                : std::string(std::strerror(error)));
    if (listening >= 0) {
        close(listening);
    }
    return -1;
}

// A request's header, empty when it has none.
std::string_view headerText(MHD_Connection* connection, const char* name) {
    const char* value = requestHeader(connection, name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// How a cache may keep a forecast's answer (kind: what it is made into): until the source would
// ask for its weather again, or for a kept old one only when asked again each time. A failure is
// said anew every time.
Caching cachingOf(const weather::ForecastResult& result, const Reply& reply, std::int64_t now,
                  std::string_view kind) {
    Caching caching;
    if (reply.version.empty() || !result.forecast) {
        return caching;
    }
    // The same text says the same in this version of the program: the tag of the one is the tag
    // of the other.
    caching.validators =
        Validators{entityTag(std::string(kind) + '\n' + brisolt::kVersion + '\n' + reply.text),
                   result.forecast->fetchedAt};
    caching.control = result.fresh ? freshFor(now, weather::refreshTime(*result.forecast))
                                   : std::string("no-cache");
    return caching;
}

// Whether the request's conditions leave the answer unchanged: 304, with no body.
bool unchanged(MHD_Connection* connection, const Caching& caching) {
    return caching.validators &&
           notModified(headerText(connection, MHD_HTTP_HEADER_IF_NONE_MATCH),
                       headerText(connection, MHD_HTTP_HEADER_IF_MODIFIED_SINCE),
                       *caching.validators);
}

// libmicrohttpd 0.9.75 writes "Content-Length: 0" on a 304, which a cache does not take for the
// forecast's length (RFC 9111, 3.2).
MHD_Response* notModifiedResponse() {
    return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
}

void addCaching(MHD_Response* response, const Caching& caching) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, caching.control.c_str());
    if (caching.validators) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG,
                                caching.validators->entityTag.c_str());
        MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED,
                                httpDate(caching.validators->lastModified).c_str());
    }
}

// Queues response (null: none could be made) with its caching headers.
bool queueCached(MHD_Connection* connection, MHD_Response* response, unsigned status,
                 const Caching& caching) {
    if (response == nullptr) {
        return false;
    }
    addCaching(response, caching);
    const bool queued = MHD_queue_response(connection, status, response) == MHD_YES;
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

// One forecast spoken into its response as the client reads it. The speech starts when the
// response's body is first asked for, so a HEAD request speaks nothing.
struct HttpService::Stream {
    Mp3Cache* cache = nullptr;
    voice::SpeechEngines* engines = nullptr;
    std::string voice;
    std::string request;  // as the journal names it
    std::string address;
    std::string version;
    std::string text;

    // Guards data, done, spoken and cancelled, which the connection's thread and the speaker
    // share. The address, version and text are set before the speaker starts and only read
    // afterwards.
    std::mutex mutex;
    std::condition_variable changed;
    std::string data;  // everything spoken so far
    // Set once, after speakMp3 has returned: data grows no further.
    bool done = false;
    // Has a meaning only once done is set: the speech reached its end and nobody cancelled it.
    bool spoken = false;
    bool cancelled = false;
    std::thread speaker;

    void speak() {
        std::string exactStart;
        const voice::Spoken said = engines->speak(
            voice, text,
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
        const bool ok = said.whole;
        if (!said.fallback.empty()) {
            qCWarning(lcService, "%s: the voice %s could not speak (%s): espeak-ng said so instead",
                      request.c_str(), voice.c_str(), said.fallback.c_str());
        }
        std::string whole;
        bool left = false;
        double seconds = 0;
        {
            const std::lock_guard lock(mutex);
            done = true;
            spoken = ok && !cancelled;
            left = cancelled;
            seconds = voice::mp3Seconds(data.size());
            // Kept with the start that tells its true length, now that it is known.
            if (spoken && !version.empty() && exactStart.size() <= data.size()) {
                whole = data;
                whole.replace(0, exactStart.size(), exactStart);
            }
            changed.notify_all();
        }
        if (spoken || left) {
            qCInfo(lcRequests, "%s", voicedLine(request, seconds, spoken).c_str());
        } else {
            qCWarning(lcService, "%s: the speech stopped before the end", address.c_str());
        }
        if (!whole.empty()) {
            cache->insert(address, version, std::move(whole));
        }
    }

    // The library calls this for the bytes from position on. It blocks the connection's own thread
    // until there are some or the speech is over.
    static ssize_t read(void* self, std::uint64_t position, char* buffer, std::size_t max) {
        auto* stream = static_cast<Stream*>(self);
        std::unique_lock lock(stream->mutex);
        // The first call starts the speech. The speaker can't add a piece before the wait below
        // lets go of the mutex, so no notification is lost.
        if (!stream->speaker.joinable()) {
            stream->speaker = std::thread(&Stream::speak, stream);
        }
        // The condition is checked again after each wake-up, which covers spurious ones and pieces
        // that came before the wait.
        stream->changed.wait(lock, [&] { return stream->data.size() > position || stream->done; });
        if (stream->data.size() > position) {
            // With 20000 bytes spoken, position 16384 and max 16384, this copies the remaining
            // 3616; the end is reported by a later call.
            const std::size_t size = std::min<std::size_t>(max, stream->data.size() - position);
            std::copy_n(stream->data.data() + position, size, buffer);
            return static_cast<ssize_t>(size);
        }
        // A speech that broke off closes the connection without the chunked body's end, so the
        // client sees that the answer is incomplete.
        return stream->spoken ? MHD_CONTENT_READER_END_OF_STREAM
                              : MHD_CONTENT_READER_END_WITH_ERROR;
    }

    // The library calls this when the response's last reference goes, whether the body was sent in
    // full, broken off or never asked for.
    static void release(void* self) {
        auto* stream = static_cast<Stream*>(self);
        {
            // The lock must end before the join: the speaker needs the mutex to notice the flag
            // and finish, and holding it here would deadlock.
            const std::lock_guard lock(stream->mutex);
            stream->cancelled = true;
        }
        // Not joinable when read never ran, as for a HEAD request. Otherwise the join has to
        // precede the delete, because the thread uses the stream's members and its cache pointer
        // to the end.
        if (stream->speaker.joinable()) {
            stream->speaker.join();
        }
        delete stream;
    }
};

struct Callbacks {
    static MHD_Result answer(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char* /*version*/, const char* upload,
                             std::size_t* uploadSize, void** state) {
        auto* service = static_cast<HttpService*>(self);
        const std::string_view verb(method);
        const std::string_view path(url);
        auto* request = static_cast<Request*>(*state);
        if (request == nullptr) {
            request = new Request;
            *state = request;
            service->requestStarted(connection);
            if (path == "/voice") {
                return voiceHead(connection, verb, *request);
            }
            // A request with a body is answered at once, and the connection closed with it:
            // nothing more of it is read. No forecast request has one.
            const char* length = requestHeader(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
            if (requestHeader(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr ||
                (length != nullptr && std::string_view(length) != "0")) {
                return ours(verb) ? queued(queueText(connection, MHD_HTTP_BAD_REQUEST, kBody))
                                  : refuseMethod(connection, verb, url);
            }
            // Answered at the next call, when the request is whole: libmicrohttpd 0.9.75 closes a
            // connection whose answer is queued in the first one, and keep-alive with it.
            return MHD_YES;
        }
        if (request->upload) {
            return voiceBody(service, connection, upload, uploadSize, *request);
        }
        if (*uploadSize != 0) {
            *uploadSize = 0;
            return MHD_YES;
        }
        if (!ours(verb)) {
            return refuseMethod(connection, verb, url);
        }
        const char* host = requestHeader(connection, MHD_HTTP_HEADER_HOST);
        // None only in HTTP/1.0, which no web page speaks; HTTP/1.1 without one gets 400.
        if (host != nullptr && !isLoopbackHost(host)) {
            qCInfo(lcService, "%s %s: Host %s refused", printable(verb).c_str(),
                   printable(url).c_str(), printable(host).c_str());
            return queued(queueText(connection, MHD_HTTP_MISDIRECTED_REQUEST, kBadHost));
        }
        if (path == "/voices" || path.starts_with("/voices/")) {
            return queued(service->answerVoices(connection, verb, url));
        }
        return queued(service->answerForecast(connection, verb, url));
    }

    // PUT /voice: refused at once by its head, else its body gathered over the calls that bring
    // it (voiceBody) and answered on the last.
    static MHD_Result voiceHead(MHD_Connection* connection, std::string_view verb,
                                Request& request) {
        if (verb != MHD_HTTP_METHOD_PUT) {
            qCInfo(lcService, "%s /voice: not allowed", printable(verb).c_str());
            return queued(
                queueText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, kBadVoiceMethod, "PUT"));
        }
        const std::string refused =
            changeRefusal(requestHeader(connection, MHD_HTTP_HEADER_HOST),
                          requestHeader(connection, MHD_HTTP_HEADER_ORIGIN),
                          requestHeader(connection, MHD_HTTP_HEADER_CONTENT_TYPE));
        if (!refused.empty()) {
            qCWarning(lcService, "PUT /voice refused: %s", refused.c_str());
            return queued(queueOwnText(connection, MHD_HTTP_FORBIDDEN, refused + ".\n",
                                       "text/plain; charset=utf-8"));
        }
        request.upload = true;
        return MHD_YES;
    }

    static MHD_Result voiceBody(HttpService* service, MHD_Connection* connection,
                                const char* upload, std::size_t* uploadSize, Request& request) {
        if (*uploadSize > 0) {
            request.tooLong = request.tooLong || request.body.size() + *uploadSize > kMostVoiceBody;
            if (!request.tooLong) {
                request.body.append(upload, *uploadSize);
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        if (request.tooLong) {
            return queued(queueText(connection, MHD_HTTP_CONTENT_TOO_LARGE, kBadVoiceBody));
        }
        return queued(service->answerVoiceChange(connection, request.body));
    }

    static bool ours(std::string_view verb) {
        return verb == MHD_HTTP_METHOD_GET || verb == MHD_HTTP_METHOD_HEAD;
    }

    static MHD_Result refuseMethod(MHD_Connection* connection, std::string_view verb,
                                   const char* url) {
        qCInfo(lcService, "%s %s: not allowed", printable(verb).c_str(), printable(url).c_str());
        return queued(queueText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, kBadMethod));
    }

    static MHD_Result queued(bool ok) { return ok ? MHD_YES : MHD_NO; }

    static void completed(void* self, MHD_Connection* connection, void** state,
                          MHD_RequestTerminationCode /*how*/) {
        delete static_cast<Request*>(*state);
        *state = nullptr;
        static_cast<HttpService*>(self)->requestEnded(connection);
    }

    static void connectionChanged(void* self, MHD_Connection* connection, void** /*socketState*/,
                                  MHD_ConnectionNotificationCode change) {
        ConnectionGate& gate = *static_cast<HttpService*>(self)->gate_;
        if (change == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            gate.opened(connection, info != nullptr ? info->connect_fd : -1);
        } else {
            gate.closed(connection);
        }
    }
};

HttpService::HttpService(weather::ForecastSource& source, VoiceChoice& voices,
                         voice::SpeechEngines& engines, std::size_t cacheBytes)
    : source_(source),
      voices_(voices),
      engines_(engines),
      cache_(cacheBytes),
      lastActivity_(nowTicks()) {}

HttpService::~HttpService() {
    // The connection threads use cache_ and source_, so they must have ended before the members
    // are destroyed.
    stop();
}

bool HttpService::start(const ServiceOptions& options) {
    int listening = options.listenSocket;
    if (listening < 0) {
        listening = listenOnLoopback(options.port, &error_);
        if (listening < 0) {
            return false;
        }
        ownSocket_ = listening;
    }
    // A thread per connection, so a slow client or weather service stalls no one else; the
    // connections come from the gate, which also keeps their count within the bound (the
    // library's own bound, a little higher, is never met: at it the library resets).
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION |
                           MHD_USE_POLL | MHD_USE_ITC | MHD_USE_ERROR_LOG |
                           MHD_USE_NO_LISTEN_SOCKET;
    gate_ = std::make_unique<ConnectionGate>(options.maxConnections,
                                             std::chrono::seconds(options.connectionTimeout));
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Callbacks::answer, this, MHD_OPTION_EXTERNAL_LOGGER,
        &logLibrary, this, MHD_OPTION_CONNECTION_TIMEOUT, options.connectionTimeout,
        MHD_OPTION_CONNECTION_LIMIT, options.maxConnections * 2 + 16,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connectionChanged, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::completed, this, MHD_OPTION_END);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const bool started =
        daemon_ != nullptr &&
        gate_->start(listening, [this](int socket, const sockaddr* from, socklen_t length) {
            return MHD_add_connection(daemon_, socket, from, length) == MHD_YES;
        });
    if (!started) {
        stop();
        error_ = options.listenSocket >= 0 ? "не удаётся принимать соединения на переданном сокете"
                                           : "не удаётся принимать соединения на 127.0.0.1:" +
                                                 std::to_string(options.port);
        return false;
    }
    port_ = getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
                    address.sin_family == AF_INET
                ? ntohs(address.sin_port)
                : options.port;
    lastActivity_ = nowTicks();
    return true;
}

void HttpService::stop() {
    // No new connection first, then the library ends those it has.
    if (gate_) {
        gate_->stop();
    }
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
    gate_.reset();
    if (ownSocket_ >= 0) {
        close(ownSocket_);
        ownSocket_ = -1;
    }
}

bool HttpService::idleFor(Clock::duration duration) const {
    const Clock::time_point last{Clock::duration{lastActivity_.load()}};
    return requestsInProgress_.load() == 0 && Clock::now() - last >= duration;
}

void HttpService::requestStarted(MHD_Connection* connection) {
    gate_->headReceived(connection);
    ++requestsInProgress_;
    lastActivity_ = nowTicks();
}

void HttpService::requestEnded(MHD_Connection* connection) {
    gate_->answered(connection);
    lastActivity_ = nowTicks();
    --requestsInProgress_;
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
    const std::int64_t now = std::time(nullptr);
    const Reply reply = composeReply(result, request.number, now);
    const std::string name = requestName(place, reply);
    if (!result.fresh) {
        qCWarning(lcService, "%s",
                  failedForecastLine(name, result, source_.serverForLog(), settingsFile().string())
                      .c_str());
    }
    qCInfo(lcService, "%.*s %s: days %d-%d: %s", static_cast<int>(method.size()), method.data(),
           path.c_str(), reply.firstDay, reply.lastDay, reply.text.c_str());

    const std::string voice = voices_.current();
    // The text that the sound speaks, with the same status and the same time to keep it.
    if (request.text) {
        const Caching caching = cachingOf(result, reply, now, "txt");
        const bool same = unchanged(connection, caching);
        MHD_Response* response = nullptr;
        if (same) {
            response = notModifiedResponse();
        } else {
            response = MHD_create_response_from_buffer(
                reply.text.size(), const_cast<char*>(reply.text.data()), MHD_RESPMEM_MUST_COPY);
            if (response != nullptr) {
                MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                        "text/plain; charset=utf-8");
            }
        }
        return queueCached(connection, response, same ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK,
                           caching);
    }
    // Each voice's MP3 of an address is kept apart, and tagged apart.
    return answerSpeech(connection, voice + forecastPathText(request), reply.version, voice,
                        reply.text, name, method, true,
                        cachingOf(result, reply, now, "mp3 " + voice));
}

bool HttpService::answerSpeech(MHD_Connection* connection, const std::string& key,
                               const std::string& version, const std::string& voice,
                               const std::string& text, const std::string& request,
                               std::string_view method, bool journal, const Caching& caching) {
    unsigned status = MHD_HTTP_OK;
    MHD_Response* response = nullptr;
    std::string range;
    if (unchanged(connection, caching)) {
        status = MHD_HTTP_NOT_MODIFIED;
        response = notModifiedResponse();
    } else if (const auto whole = version.empty() ? nullptr : cache_.find(key, version)) {
        std::string_view body(*whole);
        // A finished forecast can be had in part, as a player that seeks asks for it.
        if (caching.validators) {
            const RangeChoice part = chooseRange(headerText(connection, MHD_HTTP_HEADER_RANGE),
                                                 headerText(connection, MHD_HTTP_HEADER_IF_RANGE),
                                                 whole->size(), *caching.validators);
            if (part.answer == RangeAnswer::Part) {
                status = MHD_HTTP_PARTIAL_CONTENT;
                body = body.substr(part.range.first, part.range.last - part.range.first + 1);
            } else if (part.answer == RangeAnswer::Unsatisfiable) {
                status = MHD_HTTP_RANGE_NOT_SATISFIABLE;
                body = {};
            }
            if (part.answer != RangeAnswer::Whole) {
                range = contentRange(part, whole->size());
            }
        }
        response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                   MHD_RESPMEM_MUST_COPY);
        if (journal && method == MHD_HTTP_METHOD_GET && status == MHD_HTTP_OK) {
            qCInfo(lcRequests, "%s",
                   voicedLine(request, voice::mp3Seconds(whole->size()), true).c_str());
        }
        if (response != nullptr && caching.validators) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
        }
    } else {
        auto* stream = new Stream;
        stream->cache = &cache_;
        stream->engines = &engines_;
        stream->voice = voice;
        stream->request = request;
        stream->address = key;
        stream->version = version;
        stream->text = text;
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &Stream::read,
                                                     stream, &Stream::release);
        if (response == nullptr) {
            delete stream;
        } else if (method == MHD_HTTP_METHOD_HEAD) {
            // libmicrohttpd 0.9.75 ends a chunked answer to HEAD with a body's last chunk, which
            // the next request on the connection would be read after: no chunks, and the
            // connection closed after the head.
            MHD_set_response_options(response, MHD_RF_HTTP_1_0_COMPATIBLE_STRICT, MHD_RO_END);
        }
    }
    if (response != nullptr && status != MHD_HTTP_NOT_MODIFIED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "audio/mpeg");
    }
    if (response != nullptr && !range.empty()) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, range.c_str());
    }
    return queueCached(connection, response, status, caching);
}

bool HttpService::answerVoices(MHD_Connection* connection, std::string_view method,
                               const std::string& path) {
    qCInfo(lcService, "%.*s %s", static_cast<int>(method.size()), method.data(),
           printable(path).c_str());
    if (path == "/voices") {
        return queueOwnText(connection, MHD_HTTP_OK, voicesJson(voices_),
                            "application/json; charset=utf-8");
    }
    const auto voice = sampleVoice(voices_.voices(), path);
    if (!voice) {
        return queueText(connection, MHD_HTTP_NOT_FOUND, kNotFound);
    }
    // The same sample for as long as the service runs.
    return answerSpeech(connection, "sample " + *voice, "sample", *voice,
                        voice::Voices::sampleText(*voice), "образец голоса " + *voice, method,
                        false, Caching{});
}

bool HttpService::answerVoiceChange(MHD_Connection* connection, const std::string& body) {
    const auto voice = voiceOfBody(body);
    if (!voice) {
        qCInfo(lcService, "PUT /voice: no voice in the body");
        return queueText(connection, MHD_HTTP_BAD_REQUEST, kBadVoiceBody);
    }
    const std::string refused = voices_.choose(*voice);
    if (!refused.empty()) {
        qCWarning(lcService, "PUT /voice: %s", refused.c_str());
        const bool known = voices_.voices().has(*voice);
        return queueOwnText(connection,
                            known ? MHD_HTTP_INTERNAL_SERVER_ERROR : MHD_HTTP_BAD_REQUEST,
                            refused + ".\n", "text/plain; charset=utf-8");
    }
    qCInfo(lcRequests, "голос прогнозов: %s", voice->c_str());
    return queueOwnText(connection, MHD_HTTP_OK, voicesJson(voices_),
                        "application/json; charset=utf-8");
}

}  // namespace service
