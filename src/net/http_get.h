// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// HTTP and HTTPS requests over libcurl, bounded so that none waits without an end.
namespace net {

struct TransferLimits {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds totalTimeout{0};  // the whole transfer; 0: no bound
    std::chrono::milliseconds stallTimeout{0};  // fails when nothing arrives for so long; 0: none
    long maxRedirects = 5;
    // The most body bytes taken; a longer body, or a longer length announced, is TooLarge. 0: no
    // bound.
    std::int64_t maxBodySize = 0;
};

enum class TransferError {
    None,
    CannotConnect,     // no such host, or nothing listens there
    TimedOut,          // a time-out or the stall limit
    ErrorStatus,       // answered, but not with a 2xx status
    TooManyRedirects,  // more than limits.maxRedirects, or in a loop
    BadRedirect,       // sent on to anything but http or https
    NotHttp,           // the answer was no HTTP/1 or later: HTTP/0.9, or garbage
    Broken,            // the server closed the connection before the whole answer had come
    SecureConnection,  // TLS could not be set up or the certificate was not trusted
    TooLarge,          // more than the caller would take, sent or announced
    WriteFailed,       // the body could not be stored
    Cancelled,
    Failed,  // anything else
};

struct TransferResult {
    TransferError error = TransferError::None;
    long status = 0;     // the final answer's HTTP status; 0 when none came
    std::string reason;  // libcurl's own words, for the log
    bool ok() const { return error == TransferError::None; }
};

// Gets each piece of a 2xx answer's body in order; false ends the transfer (WriteFailed).
using BodySink = std::function<bool(const char* data, std::size_t size)>;
// Told the bytes of the body received so far and its size (-1 while unknown), at least once a
// second; false cancels the transfer.
using ProgressSink = std::function<bool(std::int64_t received, std::int64_t total)>;

// GET address, following redirects within limits.maxRedirects and only to http or https. The
// User-Agent is the executable's name and the program's version.
TransferResult httpGet(const std::string& address, const TransferLimits& limits,
                       const BodySink& body, const ProgressSink& progress = {});

// A request other than a plain GET: its method, headers ("Name: value") and body.
struct HttpRequest {
    std::string method = "GET";
    std::vector<std::string> headers;
    std::string body;
};

// The request to address, as httpGet() makes a GET; an answer with another status than 2xx is
// ErrorStatus with its status, its body not handed over.
TransferResult httpRequest(const std::string& address, const HttpRequest& request,
                           const TransferLimits& limits, const BodySink& body);

}  // namespace net
