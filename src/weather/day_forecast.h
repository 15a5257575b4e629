#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One place's daily forecast as the weather service gives it.
namespace weather {

// A calendar date in the place's own time zone; month and day count from 1.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
};

// A value that the answer lacks, gives as null, of the wrong type or out of range is empty.
struct DayForecast {
    Date date;
    std::optional<int> weatherCode;               // WMO 4677: 0 clear sky ... 99 thunderstorm, hail
    std::optional<double> temperatureMin;         // degrees Celsius
    std::optional<double> temperatureMax;         // degrees Celsius
    std::optional<double> precipitationSum;       // millimetres
    std::optional<int> precipitationProbability;  // percent, 0 to 100
    std::optional<double> windSpeedMax;           // metres per second
    std::optional<int> windDirection;             // degrees the wind blows from, 0 north, 90 east
};

struct PlaceForecast {
    std::vector<DayForecast> days;  // consecutive local dates, the first one the service's today
    int utcOffsetSeconds = 0;       // the place's offset from UTC when it was fetched
    std::int64_t fetchedAt = 0;     // seconds since the epoch (UTC)
};

}  // namespace weather
