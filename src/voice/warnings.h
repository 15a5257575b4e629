// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "weather/day_parts.h"

// Dangerous weather of a day, which the forecast says before anything else: the model's figures
// against the bounds that the Russian weather service warns from. Plain C++: no Qt.
namespace voice {

// In the order they are told.
enum class Danger { Ice, Hail, Thunder, Rain, Snow, Wind, Cold, Heat };

struct Warning {
    Danger danger = Danger::Ice;
    int level = 1;       // 1 strong, 2 very strong, 3 a hurricane (wind only)
    int figure = 0;      // the wind's metres per second, or the temperature
    bool gusts = false;  // the wind's figure is its gusts'
};

// What of the day is dangerous, in the order of Danger.
std::vector<Warning> warningsOf(const weather::DayForecast& day);

// The same dangers at the same levels, whatever their figures.
bool sameDangers(const std::vector<Warning>& a, const std::vector<Warning>& b);

// The warning's words, with the figure of the days it is told for, clause by clause: "гроза";
// "сильный ветер", "порывы до двадцати метров в секунду"; "сильный мороз", "до минус тридцати
// двух".
std::vector<std::string> warningWords(const Warning& warning);

inline constexpr int kStrongWind = 15;  // metres per second, a gust or the wind
inline constexpr int kVeryStrongWind = 25;
inline constexpr int kHurricane = 33;
inline constexpr int kSevereCold = -30;  // degrees, the lowest of the day
inline constexpr int kSevereHeat = 35;   // degrees, the highest of the day

}  // namespace voice
