// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "weather/day_forecast.h"

// What the forecast service says, in Russian, as a forecaster says it. Plain C++: no Qt.
namespace voice {

// Days of a range, counted from 1 for the place's today.
struct DayRange {
    int first = 0;
    int last = 0;
};

// The days of a forecast's number in its address: 0 is days 1-2 (today and tomorrow), 1 days 3-5,
// 2 days 6-7, 3 days 8-10, 4 days 10-12, 5 days 13-14. Empty outside 0...5.
std::optional<DayRange> dayRange(int number);

// The forecast of these days, consecutive and in order: each day by weekday and date, or a run of
// alike days summarised. What a day lacks is left out; nothing unknown is read aloud.
std::string forecastText(const std::vector<weather::DayForecast>& days);

// Said before a forecast that could not be brought up to date: "Прогноз от ...".
std::string staleNotice(std::int64_t fetchedAt, int utcOffsetSeconds);

// Why there is no forecast to read, and what to check.
enum class Failure {
    NoConnection,  // the weather service could not be reached
    TimedOut,      // it did not answer in time
    ServiceError,  // it answered with an error
    BadAnswer,     // its answer could not be read
    NoDays,        // the forecast holds none of the range's days
};
std::string failureText(Failure failure);

}  // namespace voice
