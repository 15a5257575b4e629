// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/forecast_reply.h"

#include <chrono>
#include <vector>

#include "places/day_range.h"
#include "voice/forecast_text.h"

namespace service {

namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

sys_days dayOf(const weather::Date& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year},
                                       std::chrono::month{static_cast<unsigned>(date.month)},
                                       std::chrono::day{static_cast<unsigned>(date.day)}};
}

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
    const sys_seconds local{seconds{utcSeconds + utcOffsetSeconds}};
    const std::chrono::year_month_day date{std::chrono::floor<days>(local)};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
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
    const sys_days today = dayOf(localDate(now, forecast.utcOffsetSeconds));
    const sys_days first = today + days{range->first - 1};
    const sys_days last = today + days{range->last - 1};
    std::vector<weather::DayForecast> chosen;
    for (const weather::DayForecast& day : forecast.days) {
        const sys_days date = dayOf(day.date);
        if (date >= first && date <= last) {
            chosen.push_back(day);
        }
    }
    if (chosen.empty()) {
        reply.text = voice::failureText(voice::Failure::NoDays);
        return reply;
    }
    reply.text = voice::forecastText(chosen);
    if (!result.fresh) {
        reply.text =
            voice::staleNotice(forecast.fetchedAt, forecast.utcOffsetSeconds) + " " + reply.text;
    }
    const auto firstDate = chosen.front().date;
    reply.version = std::to_string(forecast.fetchedAt) + (result.fresh ? " fresh " : " old ") +
                    std::to_string(firstDate.year) + "-" + std::to_string(firstDate.month) + "-" +
                    std::to_string(firstDate.day);
    return reply;
}

}  // namespace service
