// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/forecast_reply.h"

#include <vector>

#include "places/day_range.h"
#include "voice/forecast_text.h"
#include "weather/day_parts.h"

namespace service {

namespace {

// The weather now is said while it is at most this old: the hour a forecast is kept fresh, and
// the quarter hour that the service rounds its moment down to; nor that much ahead.
constexpr std::int64_t kQuarter = 900;
constexpr std::int64_t kCurrentLife = 3600 + kQuarter;

voice::Failure failureOf(weather::FetchError error) {
    switch (error) {
        case weather::FetchError::CannotConnect:
            return voice::Failure::NoConnection;
        case weather::FetchError::TimedOut:
            return voice::Failure::TimedOut;
        case weather::FetchError::ServiceError:
            return voice::Failure::ServiceError;
        case weather::FetchError::TooManyPlaces:
            return voice::Failure::TooManyPlaces;
        case weather::FetchError::None:
        case weather::FetchError::BadAnswer:
            break;
    }
    return voice::Failure::BadAnswer;
}

}  // namespace

weather::Date localDate(std::int64_t utcSeconds, int utcOffsetSeconds) {
    return weather::dateOf(utcSeconds + utcOffsetSeconds);
}

Reply composeReply(const weather::ForecastResult& result, int number, std::int64_t now) {
    Reply reply;
    const auto range = places::dayRange(number);
    if (!range) {
        reply.text = voice::failureText(voice::Failure::NoDays);
        return reply;
    }
    reply.firstDay = range->first;
    reply.lastDay = range->last;
    if (!result.forecast) {
        reply.text = voice::failureText(failureOf(result.error));
        return reply;
    }
    const weather::PlaceForecast& forecast = *result.forecast;
    const weather::LocalTime localNow = now + forecast.utcOffsetSeconds;
    const weather::Date today = weather::dateOf(localNow);
    const std::vector<weather::DayForecast> days =
        weather::forecastDays(forecast.hours, weather::dayAfter(today, range->first - 1),
                              weather::dayAfter(today, range->last - 1), localNow);
    if (days.empty()) {
        reply.text = voice::failureText(voice::Failure::NoDays);
        return reply;
    }
    voice::Telling telling;
    if (number == 0) {
        telling.today = today;
        const auto& current = forecast.current;
        // An old forecast's weather now is an hour old or more.
        if (current && result.fresh && current->time <= localNow + kQuarter &&
            localNow - current->time <= kCurrentLife) {
            telling.current = current;
        }
    }
    reply.text = voice::forecastText(days, telling);
    if (!result.fresh) {
        reply.text =
            voice::staleNotice(forecast.fetchedAt, forecast.utcOffsetSeconds) + " " + reply.text;
    }
    // The same words make the same sound, whenever they were fetched.
    reply.version = reply.text;
    return reply;
}

}  // namespace service
