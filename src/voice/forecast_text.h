// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "weather/day_forecast.h"
#include "weather/day_parts.h"

// What the forecast service says, in Russian, as a forecaster says it: short sentences, dangerous
// weather first, each day by night and day. Plain C++: no Qt. The text names no engine's quirks;
// speech.h reads it to each engine in the engine's own way.
namespace voice {

// What is said besides the days.
struct Telling {
    // The weather now, said first ("Сейчас минус пять, ..."); only when it is recent.
    std::optional<weather::CurrentWeather> current;
    // The place's today: its days are then "Сегодня" and "Завтра", the others' weekday and date.
    std::optional<weather::Date> today;
};

// The forecast of these days, consecutive and in order: warnings of dangerous weather, then day
// by day, alike days told as one. What a day lacks is left out; nothing unknown is read aloud.
std::string forecastText(const std::vector<weather::DayForecast>& days,
                         const Telling& telling = {});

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
