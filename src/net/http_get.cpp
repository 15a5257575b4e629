// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_get.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "brisolt_version.h"
#include "net/log.h"
#include "net/web_address.h"

namespace net {
namespace {

// libcurl's largest: an archive comes in a tenth of the reads that 64 KiB took.
constexpr long kBufferSize = 512L * 1024;

std::string userAgent() {
    return std::string(program_invocation_short_name) + '/' + brisolt::kVersion;
}

// Must run once before any thread uses libcurl.
void initialiseCurl() {
    // Threads that arrive while the first call is still running wait for it to finish. The result
    // is not looked at: when libcurl can't be loaded, curl_easy_init() gives null and transfer()
    // reports that.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// What one request shares with onBody() and onProgress(), which libcurl hands it as their context.
// libcurl only learns that a callback stopped it, so each callback sets a flag saying why, and
// errorOf() reads the flags afterwards. The sinks are held by reference and must outlive
// curl_easy_perform().
struct Transfer {
    CURL* handle;
    const BodySink& body;
    const ProgressSink& progress;
    Clock::duration stallTimeout;
    std::int64_t maxBodySize;
    std::int64_t delivered = 0;
    curl_off_t lastReceived = 0;
    // Counted from before the connection is made, so a stall limit shorter than the connecting
    // takes ends the transfer during it.
    Clock::time_point lastChange = Clock::now();
    bool errorStatus = false;
    bool sinkFailed = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool stalled = false;
};

// A status of 0, when no answer came, is no success either.
bool successStatus(long status) {
    return status >= 200 && status <= 299;
}

// libcurl always passes 1 as the second argument, so the third alone is the number of bytes.
std::size_t onBody(char* data, std::size_t /*one*/, std::size_t size, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of an error answer is no file of the server's.
    if (!successStatus(status)) {
        transfer->errorStatus = true;
        return 0;  // not the size given: libcurl stops
    }
    const auto piece = static_cast<std::int64_t>(size);
    // A piece that would pass the limit is refused whole. With a limit of 100 and 80 delivered, 20
    // more bytes are taken, since 100 is not above it, while 30 would make 110 and stop. The sink
    // has the first 80 bytes by then, so after a failure the caller may hold part of a body.
    if (transfer->maxBodySize > 0 && transfer->delivered + piece > transfer->maxBodySize) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->delivered += piece;
    if (!transfer->body(data, size)) {
        transfer->sinkFailed = true;
        return 0;  // not the size given: libcurl stops
    }
    return size;
}

int onProgress(void* context, curl_off_t /*total*/, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    // libcurl's own low-speed check averages over seconds; this one counts from the last byte.
    const Clock::time_point now = Clock::now();
    // Any change restarts the stall clock, a lower count as well as a higher one.
    if (received != transfer->lastReceived) {
        transfer->lastReceived = received;
        transfer->lastChange = now;
    } else if (transfer->stallTimeout.count() > 0 &&
               now - transfer->lastChange >= transfer->stallTimeout) {
        transfer->stalled = true;
        // Anything but 0 makes curl_easy_perform() return with an "aborted by callback" code,
        // which errorOf() would turn into Failed were the flag not set.
        return 1;
    }
    // An empty sink must not be called, as std::function would throw. The stall check stands above
    // this, so it works for requests without a progress sink too.
    if (!transfer->progress) {
        return 0;
    }
    // The announced length, not libcurl's 0 for "unknown".
    curl_off_t length = -1;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!transfer->progress(received, length)) {
        transfer->cancelled = true;
        return 1;
    }
    return 0;
}

// The flags come before the code: after a callback stopped the transfer, the code is only a
// general write or abort error and would end as Failed.
TransferError errorOf(CURLcode code, const Transfer& transfer, long status) {
    if (transfer.cancelled) {
        return TransferError::Cancelled;
    }
    if (transfer.stalled) {
        return TransferError::TimedOut;
    }
    if (transfer.sinkFailed) {
        return TransferError::WriteFailed;
    }
    // The flag is for a body counted past the limit in onBody(), the code for a length announced
    // beyond it.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return TransferError::TooLarge;
    }
    // A 404 with a body is stopped in onBody() and has errorStatus set; a 404 with an empty body
    // never gets there and ends as CURLE_OK. The status decides for both.
    if (code == CURLE_OK || transfer.errorStatus) {
        return successStatus(status) ? TransferError::None : TransferError::ErrorStatus;
    }
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransferError::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return TransferError::TimedOut;
        case CURLE_TOO_MANY_REDIRECTS:
            return TransferError::TooManyRedirects;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The first address is always http or https: refused is either where a redirect
            // sent us, or an answer without a status line (HTTP/0.9, which is not allowed).
            return status >= 300 && status <= 399 ? TransferError::BadRedirect
                                                  : TransferError::NotHttp;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return TransferError::NotHttp;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return TransferError::Broken;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return TransferError::SecureConnection;
        default:
            return TransferError::Failed;
    }
}

// To libcurl a total time of 0 means no bound, but a connect time of 0 means its own default of
// 300 seconds. With maxRedirects, 0 refuses every redirect and -1 allows any number.
void setLimits(CURL* handle, const TransferLimits& limits) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
    if (limits.maxBodySize > 0) {
        // An announced length beyond it is refused before the body; one that is not announced
        // is counted as it comes.
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits.maxBodySize));
    }
}

// A GET, or the request given.
TransferResult transfer(const std::string& address, const HttpRequest* request,
                        const TransferLimits& limits, const BodySink& body,
                        const ProgressSink& progress) {
    initialiseCurl();
    const std::string method = request != nullptr ? request->method : "GET";
    TransferResult result;
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        result.error = TransferError::Failed;
        result.reason = "libcurl could not make a handle";
        qCInfo(lcNet, "%s %s: %s", method.c_str(), addressForLog(address).c_str(),
               result.reason.c_str());
        return result;
    }
    Transfer transfer{handle, body, progress, limits.stallTimeout, limits.maxBodySize};
    // libcurl writes here during the transfer, so it must live as long as the handle.
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string agent = userAgent();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    // A server may send the program nowhere but to another web address.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setLimits(handle, limits);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, on any thread
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Called at least once a second, also while nothing arrives.
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this neither the stall limit nor cancelling would
    // work.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_slist* headers = nullptr;
    if (request != nullptr) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request->method.c_str());
        if (!request->body.empty()) {
            // libcurl keeps the pointer and copies nothing, so the request's body must stay
            // unchanged until the transfer ends. The size is given because otherwise the body
            // would end at its first zero byte. This option alone would make the method POST;
            // CURLOPT_CUSTOMREQUEST puts the request's own word in its place.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request->body.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE,
                             static_cast<long>(request->body.size()));
        }
        for (const std::string& header : request->headers) {
            // Each text is copied, but the list itself is not: it is freed only after the handle
            // is gone.
            headers = curl_slist_append(headers, header.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode code = curl_easy_perform(handle);
    // Must be asked before the handle is cleaned up; it stays 0 when no answer came.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
    result.error = errorOf(code, transfer, result.status);
    if (!result.ok()) {
        if (result.error == TransferError::ErrorStatus) {
            result.reason = "answered with HTTP status " + std::to_string(result.status);
        } else if (result.error == TransferError::TooLarge) {
            result.reason =
                "the body is longer than " + std::to_string(limits.maxBodySize) + " bytes";
        } else if (transfer.stalled) {
            // The flag is tested rather than TimedOut, which a connect or total time-out gives as
            // well, with libcurl's own words for it.
            result.reason =
                "nothing arrived for " + std::to_string(limits.stallTimeout.count()) + " ms";
        } else {
            // libcurl does not fill the buffer for every failure; the general text for the code
            // then stands in.
            result.reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        }
        qCInfo(lcNet, "%s %s: %s", method.c_str(), addressForLog(address).c_str(),
               result.reason.c_str());
    }
    return result;
}

}  // namespace

TransferResult httpGet(const std::string& address, const TransferLimits& limits,
                       const BodySink& body, const ProgressSink& progress) {
    return transfer(address, nullptr, limits, body, progress);
}

TransferResult httpRequest(const std::string& address, const HttpRequest& request,
                           const TransferLimits& limits, const BodySink& body) {
    // Without a progress sink the caller can't cancel, but the time, stall and size limits still
    // hold.
    return transfer(address, &request, limits, body, {});
}

}  // namespace net
