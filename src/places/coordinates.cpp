// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/coordinates.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace places {
namespace {

constexpr int kDecimals = 4;
constexpr std::size_t kMaxIntegerDigits = 3;
constexpr std::size_t kMaxFractionDigits = 12;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Room for any double in fixed notation, so that no value is cut.
using NumberBuffer = std::array<char, 400>;

// A value exactly halfway between two texts of four decimals, such as 55.03125, is an odd multiple
// of 1/32 (a half of 1/10000 whose binary value is exact).
bool isExactHalf(double value) {
    const double scaled = value * 32;  // exact: a power of two
    return std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(scaled, 2) != 0;
}

void appendShortest(std::string& out, double value) {
    NumberBuffer buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    out.append(buffer.data(), result.ptr);
}

std::optional<double> degrees(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const std::size_t integerStart = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    const std::size_t integerDigits = i - integerStart;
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
        if (fractionDigits == 0 || fractionDigits > kMaxFractionDigits || i != text.size()) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value + 0.0;  // -0 reads as 0
}

}  // namespace

std::string degreesText(double degrees) {
    // to_chars rounds the exact binary value, a tie to even; the catalogue's playlists have
    // always had a tie away from zero, which the value just beyond it gives.
    if (isExactHalf(degrees)) {
        degrees = std::nextafter(degrees,
                                 std::copysign(std::numeric_limits<double>::infinity(), degrees));
    }
    NumberBuffer buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), degrees,
                                      std::chars_format::fixed, kDecimals);
    const std::string text(buffer.data(), result.ptr);
    return text == "-0.0000" ? std::string("0.0000") : text;
}

std::string coordinatesText(double latitude, double longitude) {
    return degreesText(latitude) + ',' + degreesText(longitude);
}

std::string exactCoordinatesText(double latitude, double longitude) {
    std::string text;
    appendShortest(text, latitude);
    text.push_back(',');
    appendShortest(text, longitude);
    return text;
}

std::optional<Coordinates> parseCoordinates(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto latitude = degrees(text.substr(0, comma));
    const auto longitude = degrees(text.substr(comma + 1));
    if (!latitude || !longitude || *latitude < -90 || *latitude > 90 || *longitude < -180 ||
        *longitude > 180) {
        return std::nullopt;
    }
    return Coordinates{*latitude, *longitude};
}

}  // namespace places
