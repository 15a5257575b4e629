// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/forecast_path.h"

#include <array>
#include <charconv>
#include <optional>
#include <system_error>

namespace service {

namespace {

// Turns a request path into coordinates and a forecast number, and turns those back into one
// canonical path. parseForecastPath checks the outer shape first and the place second, so the
// error tells a wrong address from a wrong place. coordinate checks the spelling before it
// converts, while the latitude and longitude limits are left to its caller.
constexpr std::size_t kMaxIntegerDigits = 3;
constexpr std::size_t kMaxFractionDigits = 12;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A coordinate as the addresses write it; anything else is empty.
std::optional<double> coordinate(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const std::size_t integerStart = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    const std::size_t integerDigits = i - integerStart;
    // Leading zeros count as digits: "055" passes and reads as 55, "0055" is refused.
    if (integerDigits == 0 || integerDigits > kMaxIntegerDigits) {
        return std::nullopt;
    }
    if (i < text.size()) {
        if (text[i] != '.') {
            return std::nullopt;
        }
        const std::size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        const std::size_t fractionDigits = i - fractionStart;
        // Refuses "55." for its empty fraction and "12.5e3" because the scan stops at "e", before
        // the end.
        if (fractionDigits == 0 || fractionDigits > kMaxFractionDigits || i != text.size()) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Without this, "-0" would be written back as "-0" and name the same place by a second
    // address.
    return value + 0.0;  // -0 reads as 0
}

void appendShortest(std::string& out, double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    out.append(buffer.data(), result.ptr);
}

}  // namespace

std::variant<ForecastPath, PathError> parseForecastPath(std::string_view path) {
    constexpr std::string_view kEnding = ".mp3";
    if (path.size() < 2 || path.front() != '/') {
        return PathError::NotFound;
    }
    const std::string_view rest = path.substr(1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return PathError::NotFound;
    }
    const std::string_view place = rest.substr(0, slash);
    const std::string_view file = rest.substr(slash + 1);
    // A second slash ends up in file, so "1/2.mp3" fails on its length of 7 instead of 5.
    if (file.size() != 1 + kEnding.size() || !file.ends_with(kEnding)) {
        return PathError::NotFound;
    }
    const char digit = file.front();
    if (digit < '0' || digit > '5') {
        return PathError::NotFound;
    }
    // Looked at only after the ending and number: "/abc/9.mp3" is NotFound, "/abc/3.mp3" is
    // BadPlace.
    const auto comma = place.find(',');
    if (comma == std::string_view::npos) {
        return PathError::BadPlace;
    }
    const auto latitude = coordinate(place.substr(0, comma));
    // A second comma stays in this part, where coordinate refuses it.
    const auto longitude = coordinate(place.substr(comma + 1));
    // The empty checks come first because the comparisons dereference both values.
    if (!latitude || !longitude || *latitude < -90 || *latitude > 90 || *longitude < -180 ||
        *longitude > 180) {
        return PathError::BadPlace;
    }
    return ForecastPath{*latitude, *longitude, digit - '0'};
}

std::string placeText(double latitude, double longitude) {
    std::string text;
    appendShortest(text, latitude);
    text.push_back(',');
    appendShortest(text, longitude);
    return text;
}

std::string forecastPathText(const ForecastPath& path) {
    return "/" + placeText(path.latitude, path.longitude) + "/" + std::to_string(path.number) +
           ".mp3";
}

}  // namespace service
