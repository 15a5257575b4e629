// SPDX-License-Identifier: GPL-3.0-or-later
// A weather service's answer of any content read as a forecast: either none, with a reason, or
// up to 16 days of hours, each later than the one before and on a day of the calendar, whose every
// value lies in its range, the last hour with a value; the weather now likewise. The answer kept
// in a cache file reads back as the same forecast, and the text told of its days is Russian words
// in whole sentences.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "property_check.h"
#include "scratch_folder.h"
#include "voice/forecast_text.h"
#include "weather/day_parts.h"
#include "weather/forecast_cache.h"
#include "weather/forecast_source.h"

namespace {

using fuzz::check;

// A missing value passes, since an answer may leave any of them out. The cast lets whole numbers
// and fractions share the one finiteness test.
template <typename T>
bool within(const std::optional<T>& value, double lowest, double highest) {
    return !value ||
           (std::isfinite(static_cast<double>(*value)) && *value >= lowest && *value <= highest);
}

bool calendarTime(weather::LocalTime time) {
    const weather::Date date = weather::dateOf(time);
    return date.year >= 1 && date.year <= 9999;
}

// Asks whether a value is present, not whether it differs from zero: a temperature of 0 counts.
bool hasValue(const weather::HourForecast& hour) {
    return hour.weatherCode || hour.temperature || hour.precipitation ||
           hour.precipitationProbability || hour.windSpeed || hour.windDirection || hour.windGusts;
}

// Two missing values are equal, a missing one and a zero are not. Numbers are compared with no
// tolerance, since both forecasts are read from the same answer.
bool sameHour(const weather::HourForecast& a, const weather::HourForecast& b) {
    return a.time == b.time && a.weatherCode == b.weatherCode && a.temperature == b.temperature &&
           a.precipitation == b.precipitation &&
           a.precipitationProbability == b.precipitationProbability && a.windSpeed == b.windSpeed &&
           a.windDirection == b.windDirection && a.windGusts == b.windGusts;
}

void checkForecast(const weather::PlaceForecast& forecast) {
    // At most 384 hours. That there is at least one matters beyond this check: back() below and
    // front() in checkText need it.
    check(!forecast.hours.empty() && forecast.hours.size() <= 16 * 24, "1 to 16 days of hours");
    check(std::abs(forecast.utcOffsetSeconds) <= 18 * 3600, "an offset within 18 hours");
    check(forecast.fetchedAt == 0, "no fetch time from the answer");
    for (std::size_t i = 0; i < forecast.hours.size(); ++i) {
        const weather::HourForecast& hour = forecast.hours[i];
        check(calendarTime(hour.time), "every hour on a day of the calendar");
        // The test for i == 0 comes first, so that i - 1 never wraps round. Strictly later also
        // rules out a repeated hour.
        check(i == 0 || hour.time > forecast.hours[i - 1].time, "each hour after the one before");
        check(within(hour.weatherCode, 0, 99), "a weather code of WMO 4677");
        check(within(hour.temperature, -100, 100), "temperatures of the Earth");
        check(within(hour.precipitation, 0, 500), "precipitation of the Earth");
        check(within(hour.precipitationProbability, 0, 100), "a probability in percent");
        check(within(hour.windSpeed, 0, 150) && within(hour.windGusts, 0, 150),
              "a wind of the Earth");
        // The upper bound is 359, so a full turn given as 360 has to arrive here as 0.
        check(within(hour.windDirection, 0, 359), "a direction in degrees, 360 being 0");
    }
    check(hasValue(forecast.hours.back()), "the last hour says something");
    if (const auto& now = forecast.current) {
        check(calendarTime(now->time), "the weather now on a day of the calendar");
        check(within(now->weatherCode, 0, 99) && within(now->temperature, -100, 100) &&
                  within(now->windSpeed, 0, 150) && within(now->windDirection, 0, 359),
              "the weather now of the Earth");
        // Wind direction alone is not enough: without a code, a temperature or a speed there
        // should be no current weather at all.
        check(now->weatherCode || now->temperature || now->windSpeed,
              "the weather now says something");
    }
}

// The text of the forecast's first days, today's range as the service tells it.
void checkText(const weather::PlaceForecast& forecast) {
    // Just before the first hour, so that no hour is already past. If that hour is midnight, today
    // is the day before it.
    const weather::LocalTime now = forecast.hours.front().time - 1;
    const weather::Date today = weather::dateOf(now);
    voice::Telling telling;
    telling.today = today;
    telling.current = forecast.current;
    const std::string text = voice::forecastText(
        weather::forecastDays(forecast.hours, today, weather::dayAfter(today, 2), now), telling);
    // The bytes are checked one by one. In UTF-8 every byte of a Russian letter lies outside
    // ASCII, so none can be mistaken for a digit or a Latin letter, whether char is signed or not.
    for (const char c : text) {
        check(!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')),
              "words, no digits or Latin letters");
    }
    // No text at all is allowed, and back() is reached only when there is some. Two full stops
    // together would betray an empty sentence, two spaces a word left out.
    check(text.empty() || (text.back() == '.' && text.find("..") == std::string::npos &&
                           text.find("  ") == std::string::npos),
          "whole sentences");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A view into the fuzzer's buffer, with no closing NUL: the parser must go by the length.
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<weather::PlaceForecast> forecast =
        weather::parseForecastAnswer(answer, &why);
    check(forecast.has_value() == why.empty(), "a reason exactly when there is no forecast");
    if (!forecast) {
        return 0;
    }
    checkForecast(*forecast);
    checkText(*forecast);

    // Larger answers have still been through the parsing and text checks above; only the cache
    // round trip is left out.
    if (size > std::size_t{1024} * 1024) {
        return 0;  // more than the source takes
    }
    // One file name serves every input, so each store replaces what the input before it left.
    const std::string file = fuzz::scratchFolder() + "/55.7558,37.6173.forecast";
    std::string stored;
    // A fixed time other than 0, the value a freshly parsed answer carries, so the check below
    // shows that it came from the file.
    check(weather::storeForecastAnswer(file, 1797660000, answer, &stored), "the answer is kept");
    std::string read;
    const std::optional<weather::PlaceForecast> kept = weather::readCachedForecast(file, &read);
    check(kept.has_value(), "the kept answer reads back");
    check(kept->fetchedAt == 1797660000, "with its fetch time");
    // The equal hour counts let the loop below index both lists by i. The current weather is
    // compared only by whether it is there.
    check(kept->utcOffsetSeconds == forecast->utcOffsetSeconds &&
              kept->hours.size() == forecast->hours.size() &&
              kept->current.has_value() == forecast->current.has_value(),
          "as the same forecast");
    for (std::size_t i = 0; i < kept->hours.size(); ++i) {
        check(sameHour(kept->hours[i], forecast->hours[i]), "hour by hour");
    }
    return 0;
}
