#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace weather
