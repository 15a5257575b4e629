// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What lets a cache in front of the service (a proxy on the same host, a listener's player) keep
// a forecast and ask again cheaply: its validators, how long it stays fresh, conditional requests
// (304) and a part of a finished one (206), by RFC 9110 and 9111. Plain C++: no HTTP library.
namespace service {

// "Sun, 06 Nov 1994 08:49:37 GMT", the IMF-fixdate of seconds since the epoch.
std::string httpDate(std::int64_t seconds);
// The seconds of an IMF-fixdate; empty for anything else (the two obsolete forms included: a
// condition that can't be read is ignored, which costs only a whole answer).
std::optional<std::int64_t> parseHttpDate(std::string_view text);

struct Validators {
    std::string entityTag;        // "W/\"…\"" or "\"…\""
    std::int64_t lastModified{};  // seconds since the epoch
};

// A weak entity tag for what is made of these bytes (a text, and what it is made into): the same
// bytes give the same tag. Weak, because the speech of the same text is alike but not the same
// bytes each time (espeak-ng's voice varies a little from one utterance to the next).
std::string entityTag(std::string_view made);

// Whether a GET or HEAD with these conditions (each empty when the request has none) is answered
// 304: If-None-Match names the tag or is "*" (weakly compared); only without it, If-Modified-Since
// is no earlier than the last modification.
bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 const Validators& validators);

// How a cache may keep an answer: its validators, if it has any, and its Cache-Control.
struct Caching {
    std::optional<Validators> validators;
    std::string control = "no-store";
};

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

enum class RangeAnswer {
    Whole,          // 200: no Range, one of another unit or form, several ranges, a stale If-Range
    Part,           // 206 with range
    Unsatisfiable,  // 416: the range starts past the end
};

struct RangeChoice {
    RangeAnswer answer = RangeAnswer::Whole;
    ByteRange range;
};

// The answer to Range for a whole body of size bytes. Only one range of bytes is served, as RFC
// 9110 allows: "bytes=0-99", "bytes=100-", "bytes=-100". With If-Range, only when it names the
// strong tag of validators: a weak tag or a date could join parts of two different bodies.
RangeChoice chooseRange(std::string_view range, std::string_view ifRange, std::uint64_t size,
                        const Validators& validators);

// "bytes 0-99/1000"; for an unsatisfiable range, "bytes */1000".
std::string contentRange(const RangeChoice& choice, std::uint64_t size);

// Cache-Control for an answer that stays the same until the moment until (seconds since the
// epoch): "max-age=N", 0 when it has passed.
std::string freshFor(std::int64_t now, std::int64_t until);

}  // namespace service
