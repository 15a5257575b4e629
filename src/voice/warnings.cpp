// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/warnings.h"

#include <algorithm>
#include <cmath>

#include "voice/russian_numerals.h"
#include "voice/weather_words.h"

namespace voice {

namespace {

// Turns the two halves of a day into a list of warnings, and a warning into Russian clauses.
// warningsOf() merges night and day, tests the result against the bounds and appends in the order
// of Danger. sameDangers() compares two such lists position by position, so it depends on that
// order. warningWords() reads level and figure by the kind of danger, so a new kind needs a place
// in both functions.
constexpr NounForms kMetre = {"метр", "метра", "метров"};

// The heavier of the halves' amounts, 0 when none is known.
double heaviest(const std::optional<double>& night, const std::optional<double>& day) {
    // The halves are not added up: rain of 10 by night and 8 by day gives 10, which is under
    // kHeavyRain, not 18.
    return std::max(night.value_or(0), day.value_or(0));
}

// The lower (or higher) of two values, either of which may be unknown.
std::optional<double> either(const std::optional<double>& a, const std::optional<double>& b,
                             bool higher) {
    // One known value stands for the day; with neither the result is empty and no warning comes of
    // it.
    if (!a || !b) {
        return a ? a : b;
    }
    return higher ? std::max(*a, *b) : std::min(*a, *b);
}

// The bounds are inclusive: rain of 15 gives 1 and of 50 gives 2. Below the first the result is 0,
// which the conditions in warningsOf() take as no warning.
int level(double value, double strong, double veryStrong) {
    if (value < strong) {
        return 0;
    }
    return value < veryStrong ? 1 : 2;
}

}  // namespace

std::vector<Warning> warningsOf(const weather::DayForecast& day) {
    const weather::HalfDay& night = day.night;
    const weather::HalfDay& daytime = day.day;
    std::vector<Warning> warnings;
    if (night.freezingRain || night.freezingDrizzle || daytime.freezingRain ||
        daytime.freezingDrizzle) {
        warnings.push_back({Danger::Ice});
    }
    if (night.hail || daytime.hail) {
        // Hail's words already name the thunderstorm, so thunder is told only without hail.
        warnings.push_back({Danger::Hail});
    } else if (night.thunder || daytime.thunder) {
        warnings.push_back({Danger::Thunder});
    }
    if (const int rain = level(heaviest(night.rain, daytime.rain), kHeavyRain, kVeryHeavyRain)) {
        warnings.push_back({Danger::Rain, rain});
    }
    if (const int snow = level(heaviest(night.snow, daytime.snow), kHeavySnow, kVeryHeavySnow)) {
        warnings.push_back({Danger::Snow, snow});
    }
    const weather::Wind wind = weather::joined(night.wind, daytime.wind);
    // Gusts lower than the wind itself are passed over, and the wind's own speed is judged
    // instead.
    const bool gusts = wind.gusts && (!wind.highest || *wind.gusts >= *wind.highest);
    if (const auto strongest = gusts ? wind.gusts : wind.highest) {
        // Rounded before the comparison, so that the level agrees with the figure spoken: 14.5
        // becomes 15 and warns.
        const int speed = static_cast<int>(std::lround(*strongest));
        if (speed >= kStrongWind) {
            const int windLevel = speed >= kHurricane ? 3 : speed >= kVeryStrongWind ? 2 : 1;
            warnings.push_back({Danger::Wind, windLevel, speed, gusts});
        }
    }
    // Rounding comes first here too: -29.5 becomes -30 and warns.
    const std::optional<int> coldest = wholeDegrees(either(night.lowest, daytime.lowest, false));
    if (coldest && *coldest <= kSevereCold) {
        warnings.push_back({Danger::Cold, 1, *coldest});
    }
    const std::optional<int> hottest = wholeDegrees(either(night.highest, daytime.highest, true));
    if (hottest && *hottest >= kSevereHeat) {
        warnings.push_back({Danger::Heat, 1, *hottest});
    }
    return warnings;
}

bool sameDangers(const std::vector<Warning>& a, const std::vector<Warning>& b) {
    // With both ends given, lists of different lengths compare as unequal instead of being read
    // past the end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Warning& x, const Warning& y) {
                          // Winds of 16 and 20 are the same danger, but a change between wind and
                          // gusts is not, as it changes the words.
                          return x.danger == y.danger && x.level == y.level && x.gusts == y.gusts;
                      });
}

std::vector<std::string> warningWords(const Warning& warning) {
    static const char* const kStrength[] = {"", "сильный ", "очень сильный ", "ураганный "};
    // The clamp keeps the index inside the table; its empty first entry only lets levels count
    // from 1.
    const auto strength = [&] { return std::string(kStrength[std::clamp(warning.level, 1, 3)]); };
    switch (warning.danger) {
        case Danger::Ice:
            return {"гололёд"};
        case Danger::Hail:
            return {"гроза с градом"};
        case Danger::Thunder:
            return {"гроза"};
        case Danger::Rain:
            return {strength() + "дождь"};
        case Danger::Snow:
            return {strength() + "снег"};
        case Danger::Wind:
            // Both clauses take the genitive after "до": gusts of 20 give "порывы до двадцати
            // метров в секунду".
            return {strength() + "ветер",
                    (warning.gusts ? "порывы до " : "до ") +
                        counted(warning.figure, kMetre, Gender::Masculine, Case::Genitive) +
                        " в секунду"};
        case Danger::Cold:
            return {"сильный мороз", "до " + temperatureGenitive(warning.figure)};
        case Danger::Heat:
            return {"сильная жара", "до " + temperatureGenitive(warning.figure)};
    }
    return {};
}

}  // namespace voice
