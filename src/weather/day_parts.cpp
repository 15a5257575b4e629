// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/day_parts.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>

namespace weather {

namespace {

// Sums hourly forecasts up into nights and days on the place's own clock. forecastDays lays out
// one slot per calendar day, finds the slot and half that an hour ends in, and hands the hour to
// addHour, which folds it into that half. Winds are kept as vector sums by windOf and joined, so
// the mean direction can be worked out at the end by meanDirection. The date helpers turn days
// into seconds and back with no time zone involved, since LocalTime already counts on the place's
// clock.
constexpr LocalTime kHour = 3600;
constexpr LocalTime kDay = 24 * kHour;
constexpr LocalTime kDayBegins = 9 * kHour;
constexpr LocalTime kNightBegins = 21 * kHour;
constexpr LocalTime kLongestRange = 31 * kDay;
// Less than this in an hour is no wet hour.
constexpr double kWetHour = 0.1;
// The mean of the hours' winds as a share of their speeds: below this their directions spread
// too far for one direction to be the wind's (two equal winds 105° apart).
constexpr double kOneDirection = 0.6;

// WMO 4677 codes as Open-Meteo uses them; others are no weather of ours.
constexpr std::array<int, 28> kCodes = {0,  1,  2,  3,  45, 48, 51, 53, 55, 56, 57, 61, 63, 65,
                                        66, 67, 71, 73, 75, 77, 80, 81, 82, 85, 86, 95, 96, 99};

bool known(int code) {
    return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

// Holds only for codes that known() has passed; -1, for no code, gives false.
bool precipitating(int code) {
    return code >= 51;
}

bool snowing(int code) {
    return (code >= 71 && code <= 77) || code == 85 || code == 86;
}

std::chrono::sys_days daysOf(const Date& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year},
                                       std::chrono::month{static_cast<unsigned>(date.month)},
                                       std::chrono::day{static_cast<unsigned>(date.day)}};
}

// An empty kept takes value itself: value_or() then compares value with itself.
void lower(std::optional<double>& kept, double value) {
    kept = std::min(kept.value_or(value), value);
}

void raise(std::optional<double>& kept, double value) {
    kept = std::max(kept.value_or(value), value);
}

// Each hour's code, counted into the half's mean cloudiness as the number of hours so far.
struct Tally {
    double cloudiness = 0;
    int codes = 0;
};

void addHour(HalfDay& half, Tally& tally, const HourForecast& hour) {
    if (half.hours == 0) {
        // An hour's time is its end, so a first hour of 10:00 makes the half start at 09:00. This
        // takes the hours to come in order of time.
        half.from = hour.time - kHour;
    }
    ++half.hours;
    if (hour.temperature) {
        lower(half.lowest, *hour.temperature);
        raise(half.highest, *hour.temperature);
    }
    // A missing code and one outside kCodes are treated alike; the hour's other values still
    // count.
    const int code = hour.weatherCode && known(*hour.weatherCode) ? *hour.weatherCode : -1;
    if (code >= 0) {
        // Fog and precipitation hide the sky as an overcast does.
        tally.cloudiness += std::min(code, 3);
        ++tally.codes;
        // Brought up to date with each code, so no closing step is needed: codes 0, 2 and 61 count
        // 0, 2 and 3, a mean of 1.67.
        half.cloudiness = tally.cloudiness / tally.codes;
        half.precipitationCode = half.precipitationCode || precipitating(code);
        half.freezingDrizzle = half.freezingDrizzle || code == 56 || code == 57;
        half.freezingRain = half.freezingRain || code == 66 || code == 67;
        half.thunder = half.thunder || code >= 95;
        half.hail = half.hail || code == 96 || code == 99;
        half.fogHours += code == 45 || code == 48 ? 1 : 0;
    }
    if (hour.precipitation) {
        const double amount = *hour.precipitation;
        // An amount under a code of no precipitation falls as the temperature makes it.
        const bool snow = code >= 0 && precipitating(code)
                              ? snowing(code)
                              : hour.temperature && *hour.temperature <= 0;
        // Both are set at the first amount, so a half with amounts but no snow says 0 mm of snow,
        // while empty means that no hour gave an amount.
        if (!half.rain) {
            half.rain = 0.0;
            half.snow = 0.0;
        }
        *(snow ? half.snow : half.rain) += amount;
        half.wetHours += amount >= kWetHour ? 1 : 0;
    }
    if (hour.precipitationProbability) {
        half.probability = std::max(half.probability.value_or(0), *hour.precipitationProbability);
    }
    if (hour.windSpeed) {
        half.wind = joined(half.wind, windOf(*hour.windSpeed, hour.windDirection));
    }
    if (hour.windGusts) {
        raise(half.wind.gusts, *hour.windGusts);
    }
}

}  // namespace

// floor rounds towards the past, so -1 is 1969-12-31; plain integer division would make it
// 1970-01-01.
Date dateOf(LocalTime time) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(
        std::chrono::sys_seconds{std::chrono::seconds{time}})};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

LocalTime midnightOf(const Date& date) {
    return std::chrono::duration_cast<std::chrono::seconds>(daysOf(date).time_since_epoch())
        .count();
}

// Going through seconds takes care of month ends and leap years: one day after 2026-02-28 is
// 2026-03-01.
Date dayAfter(const Date& date, int days) {
    return dateOf(midnightOf(date) + days * kDay);
}

Wind windOf(double speed, std::optional<int> direction) {
    Wind wind;
    wind.lowest = speed;
    wind.highest = speed;
    // Without a direction the speed counts for the extremes but stays out of all three sums;
    // adding it to speeds alone would make the directions look more spread than they are.
    if (direction) {
        const double radians = *direction * std::numbers::pi / 180;
        wind.east = speed * std::sin(radians);
        wind.north = speed * std::cos(radians);
        wind.speeds = speed;
    }
    return wind;
}

Wind joined(Wind a, const Wind& b) {
    if (b.lowest) {
        lower(a.lowest, *b.lowest);
    }
    if (b.highest) {
        raise(a.highest, *b.highest);
    }
    if (b.gusts) {
        raise(a.gusts, *b.gusts);
    }
    a.east += b.east;
    a.north += b.north;
    a.speeds += b.speeds;
    return a;
}

std::optional<int> meanDirection(const Wind& wind) {
    const double length = std::hypot(wind.east, wind.north);
    // Equal winds from 0° and 90° keep 0.71 of their speeds and give 45°; from 0° and 120° they
    // keep 0.5 and give none. A calm or a lack of directions leaves speeds at 0 and ends here too.
    if (wind.speeds <= 0 || length < kOneDirection * wind.speeds) {
        return std::nullopt;
    }
    // East comes first because compass degrees run clockwise from north. atan2 gives -180 to 180,
    // so 360 is added before the remainder: -90 becomes 270.
    const double degrees = std::atan2(wind.east, wind.north) * 180 / std::numbers::pi;
    return static_cast<int>(std::lround(degrees + 360)) % 360;
}

std::vector<DayForecast> forecastDays(const std::vector<HourForecast>& hours, const Date& first,
                                      const Date& last, LocalTime now) {
    const LocalTime begin = midnightOf(first);
    const LocalTime end = midnightOf(last) + kDay;
    // end is the midnight after last, so first equal to last is one day. Dates in the wrong order
    // or more than 31 days give no days at all.
    if (end <= begin || end - begin > kLongestRange) {
        return {};
    }
    std::vector<DayForecast> days(static_cast<std::size_t>((end - begin) / kDay));
    // Runs parallel to days; within a day 0 is the night and 1 the day.
    std::vector<std::array<Tally, 2>> tallies(days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        days[i].date = dayAfter(first, static_cast<int>(i));
    }
    for (const HourForecast& hour : hours) {
        if (hour.time <= now) {
            continue;
        }
        // A moment inside the hour: the hour that ends at midnight is the day before's.
        const LocalTime inside = hour.time - 1;
        // The second remainder keeps the clock from 0 to 86399 for moments before 1970 too, where
        // % alone gives a negative number.
        const LocalTime clock = ((inside % kDay) + kDay) % kDay;
        const bool daytime = clock >= kDayBegins && clock < kNightBegins;
        // The night after 21:00 is the next day's.
        const LocalTime midnight = inside - clock + (clock >= kNightBegins ? kDay : 0);
        // The day an hour belongs to is compared, not its time: an hour ending at 22:00 on the eve
        // of first is kept, one ending at 22:00 on last is not.
        if (midnight < begin || midnight >= end) {
            continue;
        }
        const auto index = static_cast<std::size_t>((midnight - begin) / kDay);
        DayForecast& day = days[index];
        addHour(daytime ? day.day : day.night, tallies[index][daytime ? 1 : 0], hour);
    }
    // Only after the loop, as index counts days from begin and needs every slot in place.
    std::erase_if(days,
                  [](const DayForecast& day) { return day.night.hours + day.day.hours == 0; });
    return days;
}

}  // namespace weather
