// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weather/day_forecast.h"

// What the forecast service says, in Russian, as a forecaster says it. Plain C++: no Qt.
namespace voice {

// The forecast of these days, consecutive and in order: each day by weekday and date, or a run of
// alike days summarised. What a day lacks is left out; nothing unknown is read aloud.
std::string forecastText(const std::vector<weather::DayForecast>& days);

// Said before a forecast that could not be brought up to date: "Прогноз от ...".
std::string staleNotice(std::int64_t fetchedAt, int utcOffsetSeconds);

// Why there is no forecast to read, and what to check.
enum class Failure {
    NoConnection,   // the weather service could not be reached
    TimedOut,       // it did not answer in time
    ServiceError,   // it answered with an error
    BadAnswer,      // its answer could not be read
    NoDays,         // the forecast holds none of the range's days
    TooManyPlaces,  // not asked for: too many places new to the service within the hour
};
std::string failureText(Failure failure);

}  // namespace voice
