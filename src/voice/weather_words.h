// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "weather/day_forecast.h"
#include "weather/day_parts.h"

// The words for the weather's parts, as the Russian weather service says them: temperature,
// sky and precipitation of half a day, wind, the weather now. Plain C++: no Qt.
namespace voice {

// Whole degrees as they are said; empty for no temperature of this Earth.
std::optional<int> wholeDegrees(const std::optional<double>& celsius);
// "минус пять", "плюс один", "около нуля".
std::string temperatureWords(int degrees);
// After "от" and "до": "минус пяти", "плюс одного", "нуля".
std::string temperatureGenitive(int degrees);

// Half a day's sky ("облачно") and what else it brings ("небольшой снег, гроза"); empty where
// nothing is known.
struct HalfDayWords {
    std::string sky;
    std::string rest;
};
HalfDayWords halfDayWords(const weather::HalfDay& half);
// What the half day brings is nothing but its being dry: "без осадков".
bool dryOnly(const HalfDayWords& words);
// A whole day as dry as its halves: "без осадков" when both are, else "без существенных осадков".
std::string dryDay(const HalfDayWords& night, const HalfDayWords& day);

// What falls in half a day, as far as it tells two days apart.
enum class Fall { Unknown, Nothing, Rain, Snow, RainAndSnow, Freezing };
Fall fallOf(const weather::HalfDay& half);

// The wind, as a sentence's body: "ветер северный, три-пять метров в секунду, порывы до
// двенадцати", "слабый ветер", "безветренно"; empty when nothing is known.
std::string windWords(const weather::Wind& wind);

// The weather now: "сейчас минус пять, пасмурно, ветер северный, три метра в секунду"; empty
// when nothing is known.
std::string currentWords(const weather::CurrentWeather& now);

// Bounds of what the words tell: the half day's amounts that make precipitation worth saying
// and heavy, and the probability said from.
inline constexpr double kRainSaid = 0.3;
inline constexpr double kSnowSaid = 0.2;
inline constexpr double kHeavyRain = 15;
inline constexpr double kVeryHeavyRain = 50;
inline constexpr double kHeavySnow = 6;
inline constexpr double kVeryHeavySnow = 20;
inline constexpr int kProbabilitySaid = 30;

}  // namespace voice
