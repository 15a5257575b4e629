// A weather service's answer of any content read as a forecast: either none, with a reason, or
// 1 to 16 days of real, consecutive dates whose every value lies in its range, the last day with
// a value; and the answer kept in a cache file reads back as the same forecast.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "property_check.h"
#include "scratch_folder.h"
#include "weather/forecast_cache.h"
#include "weather/forecast_source.h"

namespace {

using fuzz::check;

// Feeds the input to the parser as raw text and checks the result in two stages. checkForecast
// first holds the parsed forecast to the calendar and the value ranges, then the same bytes go
// through the cache file and sameDay compares what comes back, day for day. A check that fails
// ends the process, so later lines may rely on earlier ones, as reading kept does on has_value().
std::chrono::sys_days calendarDay(const weather::Date& date) {
    const std::chrono::year_month_day day{std::chrono::year(date.year),
                                          std::chrono::month(static_cast<unsigned>(date.month)),
                                          std::chrono::day(static_cast<unsigned>(date.day))};
    check(day.ok() && date.year >= 1 && date.year <= 9999, "every date is a day of the calendar");
    // Relies on the check above: chrono would turn February 30 into March 1 or 2 without
    // complaint.
    return std::chrono::sys_days(day);
}

template <typename T>
bool within(const std::optional<T>& value, double lowest, double highest) {
    // A missing value passes. Both bounds are inclusive: a direction of 359 passes, 360 fails.
    return !value ||
           (std::isfinite(static_cast<double>(*value)) && *value >= lowest && *value <= highest);
}

bool hasValue(const weather::DayForecast& day) {
    // Tests presence, not truth: a temperature of 0 counts as a value.
    return day.weatherCode || day.temperatureMin || day.temperatureMax || day.precipitationSum ||
           day.precipitationProbability || day.windSpeedMax || day.windDirection;
}

bool sameDay(const weather::DayForecast& a, const weather::DayForecast& b) {
    // Two missing values are equal, but a missing one differs from 0; numbers are compared
    // exactly, with no tolerance.
    return a.date.year == b.date.year && a.date.month == b.date.month && a.date.day == b.date.day &&
           a.weatherCode == b.weatherCode && a.temperatureMin == b.temperatureMin &&
           a.temperatureMax == b.temperatureMax && a.precipitationSum == b.precipitationSum &&
           a.precipitationProbability == b.precipitationProbability &&
           a.windSpeedMax == b.windSpeedMax && a.windDirection == b.windDirection;
}

void checkForecast(const weather::PlaceForecast& forecast) {
    check(!forecast.days.empty() && forecast.days.size() <= 16, "1 to 16 days");
    // That is 64800 seconds either way.
    check(std::abs(forecast.utcOffsetSeconds) <= 18 * 3600, "an offset within 18 hours");
    check(forecast.fetchedAt == 0, "no fetch time from the answer");
    for (std::size_t i = 0; i < forecast.days.size(); ++i) {
        const weather::DayForecast& day = forecast.days[i];
        const std::chrono::sys_days date = calendarDay(day.date);
        if (i > 0) {
            // Counted in days, so December 31 is followed by January 1; a repeated or skipped date
            // fails.
            check(date == calendarDay(forecast.days[i - 1].date) + std::chrono::days(1),
                  "each day follows the one before");
        }
        check(within(day.weatherCode, 0, 99), "a weather code of WMO 4677");
        check(within(day.temperatureMin, -100, 100) && within(day.temperatureMax, -100, 100),
              "temperatures of the Earth");
        // Compared only when both are present; equal temperatures pass.
        check(!day.temperatureMin || !day.temperatureMax ||
                  *day.temperatureMin <= *day.temperatureMax,
              "the minimum not above the maximum");
        check(within(day.precipitationSum, 0, 2000), "precipitation of the Earth");
        check(within(day.precipitationProbability, 0, 100), "a probability in percent");
        check(within(day.windSpeedMax, 0, 150), "a wind of the Earth");
        check(within(day.windDirection, 0, 359), "a direction in degrees, 360 being 0");
    }
    // Needs the check for an empty list above. Earlier days may lack every value, the last may
    // not.
    check(hasValue(forecast.days.back()), "the last day says something");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<weather::PlaceForecast> forecast =
        weather::parseForecastAnswer(answer, &why);
    // Fails both ways: on a forecast that comes with a reason and on a refusal without one.
    check(forecast.has_value() == why.empty(), "a reason exactly when there is no forecast");
    if (!forecast) {
        return 0;
    }
    checkForecast(*forecast);

    if (size > std::size_t{1024} * 1024) {
        return 0;  // more than the source takes
    }
    // The name is the same for every input, so an earlier answer may still lie there; the
    // comparisons below would show it if it were not replaced.
    const std::string file = fuzz::scratchFolder() + "/55.7558,37.6173.forecast";
    std::string stored;
    check(weather::storeForecastAnswer(file, 1797660000, answer, &stored), "the answer is kept");
    std::string read;
    const std::optional<weather::PlaceForecast> kept = weather::readCachedForecast(file, &read);
    check(kept.has_value(), "the kept answer reads back");
    check(kept->fetchedAt == 1797660000, "with its fetch time");
    check(kept->utcOffsetSeconds == forecast->utcOffsetSeconds &&
              kept->days.size() == forecast->days.size(),
          "as the same forecast");
    // The sizes were found equal above, so one index serves both lists.
    for (std::size_t i = 0; i < kept->days.size(); ++i) {
        check(sameDay(kept->days[i], forecast->days[i]), "day by day");
    }
    return 0;
}
