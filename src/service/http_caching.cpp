// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/http_caching.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace service {
namespace {

// Formats and reads HTTP dates, makes entity tags, and decides from a request's headers whether a
// 304, a part or the whole body is due. The functions share no state: the caller passes the header
// texts, the body's size and the validators, and sends what is decided. A header that can't be
// read leads to the whole answer, not to an error. Both name tables are used by index, weekdays
// from Sunday as 0 and months from January as 0, so their order must stay.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Digits only, all of them: no sign, no blank.
std::optional<std::uint64_t> digits(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The exact length keeps a short field from passing, and with the 2 and 4 digits asked for here
// the value fits an int.
std::optional<int> numberOf(std::string_view text, std::size_t length) {
    if (text.size() != length) {
        return std::nullopt;
    }
    const auto value = digits(text);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// A tag without its weakness mark: W/"x" and "x" compare equal in the weak comparison.
std::string_view opaque(std::string_view tag) {
    return tag.starts_with("W/") ? tag.substr(2) : tag;
}

// Walks the comma-separated list one item at a time; empty items, as in "a,,b", are passed over.
// The last item has no comma after it, so the whole rest is removed and the loop ends.
bool namesTag(std::string_view list, std::string_view tag) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trimmed(list.substr(0, comma));
        if (item == "*" || (!item.empty() && opaque(item) == opaque(tag))) {
            return true;
        }
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

}  // namespace

std::string httpDate(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds(seconds)};
    // floor, not a cast that rounds toward zero, keeps the time of day from being negative before
    // 1970: -1 gives day -1 and 23:59:59, "Wed, 31 Dec 1969 23:59:59 GMT".
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    const weekday weekDay{day};
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%.3s, %02u %.3s %04d %02d:%02d:%02d GMT",
                  kWeekdays.at(weekDay.c_encoding()).data(), static_cast<unsigned>(date.day()),
                  kMonths.at(static_cast<unsigned>(date.month()) - 1).data(),
                  static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text.data();
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": every field in its place.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT" ||
        std::ranges::find(kWeekdays, text.substr(0, 3)) == kWeekdays.end()) {
        return std::nullopt;
    }
    const auto month = std::ranges::find(kMonths, text.substr(8, 3));
    const auto day = numberOf(text.substr(5, 2), 2);
    const auto year = numberOf(text.substr(12, 4), 4);
    const auto hours = numberOf(text.substr(17, 2), 2);
    const auto minutes = numberOf(text.substr(20, 2), 2);
    const auto seconds = numberOf(text.substr(23, 2), 2);
    // A second of 60 is let through for a leap second; the sum below carries it into the next
    // minute. The weekday was only checked to be a known name, not to fit the date.
    if (month == kMonths.end() || !day || !year || !hours || !minutes || !seconds || *hours > 23 ||
        *minutes > 59 || *seconds > 60) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{
        std::chrono::year(*year),
        std::chrono::month(static_cast<unsigned>(month - kMonths.begin() + 1)),
        std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses days that the month lacks, such as 31 Feb, which the two-digit check lets pass.
    if (!date.ok()) {
        return std::nullopt;
    }
    const auto since = sys_days(date).time_since_epoch() + std::chrono::hours(*hours) +
                       std::chrono::minutes(*minutes) + std::chrono::seconds(*seconds);
    return duration_cast<std::chrono::seconds>(since).count();
}

std::string entityTag(std::string_view made) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArrayView(made.data(), static_cast<qsizetype>(made.size())),
                                 QCryptographicHash::Sha256);
    // The first 12 bytes of the hash become 24 hex digits, so the tag has no quote or comma that
    // would upset namesTag().
    return "W/\"" + hash.left(12).toHex().toStdString() + '"';
}

bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 const Validators& validators) {
    // A present If-None-Match decides alone: when it names another tag, the date is not looked at.
    if (!ifNoneMatch.empty()) {
        return namesTag(ifNoneMatch, validators.entityTag);
    }
    const auto since = parseHttpDate(trimmed(ifModifiedSince));
    return since && validators.lastModified <= *since;
}

RangeChoice chooseRange(std::string_view range, std::string_view ifRange, std::uint64_t size,
                        const Validators& validators) {
    const RangeChoice whole;
    range = trimmed(range);
    if (!range.starts_with("bytes=")) {
        return whole;
    }
    // If-Range: the part only of the very bytes the client holds a part of.
    ifRange = trimmed(ifRange);
    // The leading quote demanded here shuts out dates and weak tags. A tag from entityTag() starts
    // with W/, so with such validators any If-Range gets the whole body.
    if (!ifRange.empty() && (!ifRange.starts_with('"') || ifRange != validators.entityTag)) {
        return whole;
    }
    const std::string_view byteRange = trimmed(range.substr(6));
    const std::size_t dash = byteRange.find('-');
    if (byteRange.find(',') != std::string_view::npos || dash == std::string_view::npos) {
        return whole;
    }
    const std::string_view from = trimmed(byteRange.substr(0, dash));
    const std::string_view to = trimmed(byteRange.substr(dash + 1));
    RangeChoice choice;
    choice.answer = RangeAnswer::Part;
    if (from.empty()) {
        const auto suffix = digits(to);
        if (!suffix) {
            return whole;
        }
        // The check for an empty body also keeps size - 1 below from wrapping around.
        if (*suffix == 0 || size == 0) {
            choice.answer = RangeAnswer::Unsatisfiable;
            return choice;
        }
        // The last N bytes, at most the whole body: "bytes=-100" of 1000 gives 900 to 999, of 50
        // gives 0 to 49.
        choice.range = {size - std::min(*suffix, size), size - 1};
        return choice;
    }
    const auto first = digits(from);
    // An open end becomes the largest number and is cut to the body's last byte further down.
    const auto last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : digits(to);
    // A reversed range such as "bytes=9-3" counts as malformed and gets the whole body, not a 416.
    if (!first || !last || *last < *first) {
        return whole;
    }
    // Holds for every start when size is 0, so the subtraction below can't wrap.
    if (*first >= size) {
        choice.answer = RangeAnswer::Unsatisfiable;
        return choice;
    }
    choice.range = {*first, std::min(*last, size - 1)};
    return choice;
}

// Meant for a Part or Unsatisfiable choice; a Whole one would print its default range, "bytes
// 0-0/1000", so callers must check the answer first.
std::string contentRange(const RangeChoice& choice, std::uint64_t size) {
    if (choice.answer == RangeAnswer::Unsatisfiable) {
        return "bytes */" + std::to_string(size);
    }
    return "bytes " + std::to_string(choice.range.first) + "-" + std::to_string(choice.range.last) +
           "/" + std::to_string(size);
}

std::string freshFor(std::int64_t now, std::int64_t until) {
    return "max-age=" + std::to_string(std::max<std::int64_t>(0, until - now));
}

}  // namespace service
