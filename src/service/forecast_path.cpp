// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/forecast_path.h"

#include "places/coordinates.h"
#include "places/day_range.h"

namespace service {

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

}  // namespace service
