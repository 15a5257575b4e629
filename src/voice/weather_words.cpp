// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/weather_words.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "voice/russian_numerals.h"

namespace voice {

namespace {

constexpr NounForms kMetre = {"метр", "метра", "метров"};
constexpr NounForms kPercent = {"процент", "процента", "процентов"};

// Beyond this a temperature is taken for a fault of the answer and left out.
constexpr double kTemperatureBound = 100;
// Under this in the probability, precipitation that the model gives is only possible.
constexpr int kProbabilityLikely = 70;
// Fewer wet hours than this in half a day: short-lived precipitation.
constexpr int kShortLived = 3;
// Fog for at least this many hours of half a day is said.
constexpr int kFogSaid = 2;
// Gusts said with the wind from this speed, when they are this much above it; from kStrongWind
// a warning says them.
constexpr int kGustsSaid = 12;
constexpr int kGustsAbove = 5;
constexpr int kStrongGusts = 15;
// A range of speeds at most this wide, as the weather service gives it, and at least this wide:
// "семь-восемь" is said "восемь".
constexpr int kWidestSpeeds = 5;
constexpr int kNarrowestSpeeds = 2;

constexpr std::array<const char*, 8> kDirections = {
    "северный", "северо-восточный", "восточный", "юго-восточный",
    "южный",    "юго-западный",     "западный",  "северо-западный"};

constexpr const char* kDry = "без осадков";
constexpr const char* kNothingWorthSaying = "без существенных осадков";

struct CodeWords {
    int code;
    const char* words;
};

// WMO 4677 as Open-Meteo uses it, for the weather now.
constexpr std::array<CodeWords, 28> kCodeWords = {{
    {0, "ясно"},
    {1, "малооблачно"},
    {2, "переменная облачность"},
    {3, "пасмурно"},
    {45, "туман"},
    {48, "туман с изморозью"},
    {51, "слабая морось"},
    {53, "морось"},
    {55, "сильная морось"},
    {56, "переохлаждённая морось"},
    {57, "сильная переохлаждённая морось"},
    {61, "небольшой дождь"},
    {63, "дождь"},
    {65, "сильный дождь"},
    {66, "ледяной дождь"},
    {67, "сильный ледяной дождь"},
    {71, "небольшой снег"},
    {73, "снег"},
    {75, "сильный снег"},
    {77, "снежные зёрна"},
    {80, "кратковременный дождь"},
    {81, "ливень"},
    {82, "сильный ливень"},
    {85, "кратковременный снег"},
    {86, "снежные заряды"},
    {95, "гроза"},
    {96, "гроза с градом"},
    {99, "гроза с сильным градом"},
}};

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

std::string skyWords(const std::optional<double>& cloudiness) {
    if (!cloudiness) {
        return {};
    }
    if (*cloudiness < 0.5) {
        return "ясно";
    }
    if (*cloudiness < 1.5) {
        return "малооблачно";
    }
    if (*cloudiness < 2.5) {
        return "переменная облачность";
    }
    return "облачно";
}

// "небольшой ", "", "сильный ", "очень сильный ", by the half day's amount.
std::string strength(double amount, double small, double heavy, double veryHeavy) {
    if (amount < small) {
        return "небольшой ";
    }
    if (amount < heavy) {
        return {};
    }
    return amount < veryHeavy ? "сильный " : "очень сильный ";
}

// Precipitation: what falls and how much, or that nothing worth saying does.
std::string fallWords(const weather::HalfDay& half) {
    if (!half.rain || !half.snow) {
        return {};  // no amounts: nothing to tell
    }
    const double rain = *half.rain;
    const double snow = *half.snow;
    std::string words;
    bool feminine = false;
    if (half.freezingRain) {
        words = "ледяной дождь";
    } else if (half.freezingDrizzle) {
        words = "переохлаждённая морось";
        feminine = true;
    } else {
        std::string noun;
        std::string how;
        if (rain >= kRainSaid && snow >= kSnowSaid) {
            noun = "дождь со снегом";
            how = strength(rain + snow, 3, kHeavyRain, kVeryHeavyRain);
        } else if (rain >= kRainSaid) {
            noun = "дождь";
            how = strength(rain, 3, kHeavyRain, kVeryHeavyRain);
        } else if (snow >= kSnowSaid) {
            noun = "снег";
            how = strength(snow, 1, kHeavySnow, kVeryHeavySnow);
        }
        if (!noun.empty() && half.wetHours > 0 && half.wetHours < kShortLived) {
            words = "кратковременный " + (how == "небольшой " ? std::string() : how) + noun;
        } else if (!noun.empty()) {
            words = how + noun;
        }
    }
    const std::optional<int>& probability = half.probability;
    if (!words.empty()) {
        if (probability && *probability >= kProbabilitySaid && *probability < kProbabilityLikely) {
            words = (feminine ? "возможна " : "возможен ") + words;
        }
        return words;
    }
    // The model gives too little to say, but its chance is worth it: "возможен небольшой снег",
    // and from kProbabilityLikely its figure, "вероятность снега семьдесят процентов".
    if (probability && *probability >= kProbabilitySaid) {
        const bool snowy = snow > rain || (snow == rain && half.highest && *half.highest <= 0);
        if (*probability < kProbabilityLikely) {
            return snowy ? "возможен небольшой снег" : "возможен небольшой дождь";
        }
        return std::string("вероятность ") + (snowy ? "снега " : "дождя ") +
               counted(*probability, kPercent);
    }
    return rain + snow == 0 && !half.precipitationCode ? kDry : kNothingWorthSaying;
}

}  // namespace

std::optional<int> wholeDegrees(const std::optional<double>& celsius) {
    if (!celsius || !std::isfinite(*celsius) || std::abs(*celsius) > kTemperatureBound) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(*celsius));
}

std::string temperatureWords(int degrees) {
    if (degrees == 0) {
        return "около нуля";
    }
    return std::string(degrees > 0 ? "плюс " : "минус ") + cardinal(std::abs(degrees));
}

std::string temperatureGenitive(int degrees) {
    if (degrees == 0) {
        return cardinal(0, Gender::Masculine, Case::Genitive);
    }
    return std::string(degrees > 0 ? "плюс " : "минус ") +
           cardinal(std::abs(degrees), Gender::Masculine, Case::Genitive);
}

HalfDayWords halfDayWords(const weather::HalfDay& half) {
    std::vector<std::string> rest = {fallWords(half)};
    if (half.thunder) {
        rest.emplace_back(half.hail ? "гроза с градом" : "гроза");
    }
    if (half.fogHours >= kFogSaid) {
        rest.emplace_back("туман");
    }
    return {skyWords(half.cloudiness), joined(rest)};
}

bool dryOnly(const HalfDayWords& words) {
    return words.rest == kDry || words.rest == kNothingWorthSaying;
}

std::string dryDay(const HalfDayWords& night, const HalfDayWords& day) {
    return night.rest == kDry && day.rest == kDry ? kDry : kNothingWorthSaying;
}

Fall fallOf(const weather::HalfDay& half) {
    if (!half.rain || !half.snow) {
        return Fall::Unknown;
    }
    if (half.freezingRain || half.freezingDrizzle) {
        return Fall::Freezing;
    }
    const bool rain = *half.rain >= kRainSaid;
    const bool snow = *half.snow >= kSnowSaid;
    if (rain && snow) {
        return Fall::RainAndSnow;
    }
    if (rain || snow) {
        return rain ? Fall::Rain : Fall::Snow;
    }
    return Fall::Nothing;
}

std::string windWords(const weather::Wind& wind) {
    if (!wind.highest) {
        return {};
    }
    const int highest = static_cast<int>(std::lround(*wind.highest));
    if (highest == 0) {
        return "безветренно";
    }
    if (highest < 2) {
        return "слабый ветер";
    }
    const std::optional<int> degrees = weather::meanDirection(wind);
    // Eight sectors of 45°, centred on north, north-east...
    const std::string direction =
        degrees ? kDirections.at(static_cast<std::size_t>((*degrees * 2 + 45) / 90 % 8))
                : "переменный";
    const int lowest = std::max(static_cast<int>(std::lround(wind.lowest.value_or(*wind.highest))),
                                highest - kWidestSpeeds);
    std::string speeds;
    if (lowest < 1) {
        speeds = "до " + counted(highest, kMetre, Gender::Masculine, Case::Genitive);
    } else if (highest - lowest < kNarrowestSpeeds) {
        speeds = counted(highest, kMetre);
    } else {
        speeds = cardinal(lowest) + '-' + counted(highest, kMetre);
    }
    std::string text = "ветер " + direction + ", " + speeds + " в секунду";
    if (wind.gusts) {
        const int gusts = static_cast<int>(std::lround(*wind.gusts));
        if (gusts >= kGustsSaid && gusts < kStrongGusts && gusts >= highest + kGustsAbove) {
            text += ", порывы до " + cardinal(gusts, Gender::Masculine, Case::Genitive);
        }
    }
    return text;
}

std::string currentWords(const weather::CurrentWeather& now) {
    std::vector<std::string> parts;
    if (const std::optional<int> degrees = wholeDegrees(now.temperature)) {
        parts.push_back(temperatureWords(*degrees));
    }
    if (now.weatherCode) {
        const auto* found =
            std::find_if(kCodeWords.begin(), kCodeWords.end(),
                         [&](const CodeWords& entry) { return entry.code == *now.weatherCode; });
        if (found != kCodeWords.end()) {
            parts.emplace_back(found->words);
        }
    }
    if (now.windSpeed) {
        std::string words = windWords(weather::windOf(*now.windSpeed, now.windDirection));
        // One moment's wind has no spread: without a direction it is just the wind.
        const std::string spread = "ветер переменный, ";
        if (!now.windDirection && words.starts_with(spread)) {
            words = "ветер " + words.substr(spread.size());
        }
        parts.push_back(words);
    }
    const std::string body = joined(parts);
    return body.empty() ? std::string() : "сейчас " + body;
}

}  // namespace voice
