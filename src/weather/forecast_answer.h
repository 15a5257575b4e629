// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weather/day_forecast.h"

// The reading of a forecast answer, with what the source needs beyond parseForecastAnswer().
namespace weather {

// Open-Meteo gives at most 16 days; more would be no answer of ours.
inline constexpr int kMaxDays = 16;

struct ForecastAnswer {
    std::optional<PlaceForecast> forecast;
    bool refused = false;  // the service's own error answer, {"error": true, "reason": ...}
    std::string why;       // set when there is no forecast
};

ForecastAnswer readForecastAnswer(std::string_view json);

// Reads the answer to a request for several places: a list of forecasts in the order asked (one
// place: one object); a single error answer ({"error": true, ...}) is every place's. Empty, with
// why, when the answer is no JSON or holds another number of entries: which entry is whose is
// then unknown. An entry that is no forecast is one without, with its why.
std::vector<ForecastAnswer> readForecastAnswers(std::string_view json, std::size_t places,
                                                std::string* why);

}  // namespace weather
