// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <variant>

// The service's addresses: "/<latitude>,<longitude>/<N>.mp3", decimal degrees and N from 0 to 5,
// and "/<latitude>,<longitude>/<N>.txt" for the text that the MP3 speaks. Plain C++: no Qt.
namespace service {

struct ForecastPath {
    double latitude = 0;   // -90 ... 90
    double longitude = 0;  // -180 ... 180
    int number = 0;        // 0 ... 5, as places::dayRange counts
    bool text = false;     // "N.txt": the text, not the sound
};

enum class PathError {
    NotFound,  // no forecast address: other parts, another ending, N outside 0 ... 5
    BadPlace,  // a forecast address whose place is no pair of coordinates in range
};

// Reads a request's path (without its query): the place as places::parseCoordinates() reads it,
// the file as places::dayRangeOfFile() does.
std::variant<ForecastPath, PathError> parseForecastPath(std::string_view path);

// The path of a forecast, with the coordinates in their shortest exact form:
// parseForecastPath(forecastPathText(p)) gives p again.
std::string forecastPathText(const ForecastPath& path);

// Whether a request's Host names this computer's loopback: "127.0.0.1", "localhost" (letter case
// ignored) or "[::1]", each with a port or without. Any other name would be a web page's, come
// by DNS rebinding; a cache in front that passes requests to 127.0.0.1 names it so.
bool isLoopbackHost(std::string_view host);

}  // namespace service
