// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/forecast_address.h"

#include "places/coordinates.h"
#include "places/day_range.h"

namespace places {

// Builds forecast addresses and takes them apart by text alone, without decoding or fetching
// anything. Coordinates are found by position, between the last two slashes, so the server part is
// not checked.
std::string forecastAddress(double latitude, double longitude, int port) {
    return "http://127.0.0.1:" + std::to_string(port) + '/' + coordinatesText(latitude, longitude) +
           '/' + dayRangeFile(0);
}

std::string coordinatesOfAddress(std::string_view address) {
    const auto end = address.rfind('/');
    // For a slash at 0, "end - 1" would wrap and search the whole text again.
    if (end == std::string_view::npos || end == 0) {
        return {};
    }
    const auto begin = address.rfind('/', end - 1);
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::string_view part = address.substr(begin + 1, end - begin - 1);
    // The part is returned as written, not formatted anew, so its decimals stay as they are.
    return parseCoordinates(part) ? std::string(part) : std::string();
}

std::string forecastTextAddress(std::string_view soundAddress) {
    constexpr std::string_view kSound = ".mp3";
    // A bare ".mp3" is refused too, having nothing before the ending.
    if (soundAddress.size() <= kSound.size()) {
        return {};
    }
    const std::string_view end = soundAddress.substr(soundAddress.size() - kSound.size());
    for (std::size_t i = 0; i < kSound.size(); ++i) {
        const char c = end[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kSound[i]) {
            return {};
        }
    }
    return std::string(soundAddress.substr(0, soundAddress.size() - kSound.size())) + ".txt";
}

}  // namespace places
