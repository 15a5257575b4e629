// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/forecast_path.h"

#include <algorithm>
#include <charconv>

#include "places/coordinates.h"
#include "places/day_range.h"

namespace service {

// Turns a request path into a forecast request and back, and judges a Host header by its text
// alone, with no name lookup. The path is cut at the first slash after the leading one, and the
// file name is tried with both endings. The file is judged before the place, so a path wrong in
// both is NotFound, and BadPlace implies a good file name. forecastPathText() joins the same parts
// again.
std::variant<ForecastPath, PathError> parseForecastPath(std::string_view path) {
    if (path.size() < 2 || path.front() != '/') {
        return PathError::NotFound;
    }
    const std::string_view rest = path.substr(1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return PathError::NotFound;
    }
    const std::string_view file = rest.substr(slash + 1);
    const auto sound = places::dayRangeOfFile(file);
    const auto text = places::dayRangeOfFile(file, places::kTextEnding);
    if (!sound && !text) {
        return PathError::NotFound;
    }
    const auto place = places::parseCoordinates(rest.substr(0, slash));
    if (!place) {
        return PathError::BadPlace;
    }
    return ForecastPath{place->latitude, place->longitude, sound ? *sound : *text, !sound};
}

std::string forecastPathText(const ForecastPath& path) {
    return "/" + places::exactCoordinatesText(path.latitude, path.longitude) + "/" +
           places::dayRangeFile(path.number,
                                path.text ? places::kTextEnding : places::kSoundEnding);
}

bool isLoopbackHost(std::string_view host) {
    // The name, then ":PORT" or nothing; "[::1]" holds colons of its own.
    const std::size_t nameEnd =
        host.starts_with('[') ? host.find(']') + 1 : std::min(host.find(':'), host.size());
    // A "[" without "]" makes find() give npos, and npos + 1 wraps to 0; an empty host or one that
    // begins with ":" gives 0 too.
    if (nameEnd == 0 || nameEnd > host.size()) {
        return false;
    }
    std::string name(host.substr(0, nameEnd));
    const std::string_view rest = host.substr(nameEnd);
    if (!rest.empty()) {
        const std::string_view port = rest.substr(1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first non-digit, so "80x" leaves end short of the port's end.
        // "localhost:" is refused for its empty port, "000080" for its length.
        if (rest.front() != ':' || port.empty() || port.size() > 5 || error != std::errc() ||
            end != port.data() + port.size() || value > 65535) {
            return false;
        }
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

}  // namespace service
