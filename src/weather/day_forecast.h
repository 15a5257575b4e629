// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One place's forecast as the weather service gives it: hour by hour, and the weather now.
namespace weather {

// A calendar date in the place's own time zone; month and day count from 1.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
};

// A moment on the place's own clock: seconds since 1970-01-01 00:00 of that clock.
using LocalTime = std::int64_t;

// The hour that ends at time: its sums over that hour, its other values at its end. A value that
// the answer lacks, gives as null, of the wrong type or out of range is empty.
struct HourForecast {
    LocalTime time = 0;
    std::optional<int> weatherCode;               // WMO 4677: 0 clear sky ... 99 thunderstorm, hail
    std::optional<double> temperature;            // degrees Celsius
    std::optional<double> precipitation;          // millimetres over the hour
    std::optional<int> precipitationProbability;  // percent, 0 to 100
    std::optional<double> windSpeed;              // metres per second
    std::optional<int> windDirection;             // degrees the wind blows from, 0 north, 90 east
    std::optional<double> windGusts;              // metres per second
};

// The weather at one moment, the quarter hour the service made it for.
struct CurrentWeather {
    LocalTime time = 0;
    std::optional<int> weatherCode;
    std::optional<double> temperature;
    std::optional<double> windSpeed;
    std::optional<int> windDirection;
};

struct PlaceForecast {
    std::vector<HourForecast> hours;  // later and later, from the service's today on
    std::optional<CurrentWeather> current;
    int utcOffsetSeconds = 0;    // the place's offset from UTC when it was fetched
    std::int64_t fetchedAt = 0;  // seconds since the epoch (UTC)
};

}  // namespace weather
