// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weather/forecast_source.h"

// The forecasts of many places in one request, as Open-Meteo takes them: comma-separated
// latitude= and longitude=, the answer a list in the same order. Nothing is kept on disk.
namespace weather {

// Open-Meteo's bound on the coordinates of one request.
inline constexpr std::size_t kMostPlacesPerRequest = 1000;

struct BatchAnswer {
    std::vector<ForecastResult> results;  // one per place, in the order asked
    long status = 0;                      // the server's HTTP status; 0 when none came
};

// Asks the server at base ("https://api.open-meteo.com", no "/" at the end) for the forecasts of
// places (1 ... kMostPlacesPerRequest) in one request with forecastQuery()'s variables, within
// options' time-outs. Each result is fresh, fetched at now, or has its failure: the request's own
// for every place (no answer, an error status, an answer that is not one entry per place), or
// the place's alone (its entry holds no day).
BatchAnswer fetchForecasts(const std::string& base, const std::vector<Place>& places,
                           const SourceOptions& options, std::int64_t now);

// The calls that Open-Meteo counts for a request of query (as forecastQuery() writes it) for so
// many places: each place max(1, V/10, V/10 × D/14), V the variables asked for, D the days.
double weightedCalls(std::string_view query, std::size_t places);

}  // namespace weather
