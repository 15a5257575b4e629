// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "weather/day_forecast.h"

// A forecast's hours as the Russian weather service reads them: each day's night, from 21:00 of
// the day before to 09:00, and its day, 09:00 to 21:00, in the place's own time.
namespace weather {

Date dateOf(LocalTime time);
LocalTime midnightOf(const Date& date);
Date dayAfter(const Date& date, int days = 1);

// The wind of some hours: its extremes, and the sums that give its mean direction, each hour's
// direction weighted by its speed.
struct Wind {
    std::optional<double> lowest;   // metres per second
    std::optional<double> highest;  // metres per second
    std::optional<double> gusts;    // the strongest
    double east = 0;                // sum of speed × sin(direction)
    double north = 0;               // sum of speed × cos(direction)
    double speeds = 0;              // sum of the speeds that have a direction
};

// One hour's or one moment's wind.
Wind windOf(double speed, std::optional<int> direction);

// The wind of a and b together.
Wind joined(Wind a, const Wind& b);

// Degrees the wind of those hours blows from, 0 north; empty when it has none, or when the
// hours' directions spread so far that no one direction is the wind's.
std::optional<int> meanDirection(const Wind& wind);

// Half a day's hours summed up. Values that no hour gives are empty.
struct HalfDay {
    LocalTime from = 0;  // the start of its first hour in the forecast
    int hours = 0;       // its hours in the forecast; the past ones are left out
    std::optional<double> lowest;
    std::optional<double> highest;
    std::optional<double> cloudiness;  // 0 clear ... 3 overcast: the mean of the hours' codes
    std::optional<double> rain;        // millimetres, also of drizzle and showers
    std::optional<double> snow;        // millimetres of water
    int wetHours = 0;                  // hours with 0.1 mm or more
    bool precipitationCode = false;    // an hour's code names precipitation
    bool freezingDrizzle = false;
    bool freezingRain = false;
    bool thunder = false;
    bool hail = false;
    int fogHours = 0;
    std::optional<int> probability;  // the highest of the hours', percent
    Wind wind;
};

struct DayForecast {
    Date date;
    HalfDay night;
    HalfDay day;
};

// The days from first to last of these hours, each hour in the half where it ends. Hours that
// end at or before now are past and left out, and so is a day left with no hour.
std::vector<DayForecast> forecastDays(const std::vector<HourForecast>& hours, const Date& first,
                                      const Date& last, LocalTime now);

}  // namespace weather
