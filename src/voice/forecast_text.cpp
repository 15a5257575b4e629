// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/forecast_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "voice/russian_numerals.h"

namespace voice {

namespace {

using weather::Date;
using weather::DayForecast;

constexpr NounForms kDegree = {"градус", "градуса", "градусов"};
constexpr NounForms kMillimetre = {"миллиметр", "миллиметра", "миллиметров"};
constexpr NounForms kPercent = {"процент", "процента", "процентов"};
constexpr NounForms kMetre = {"метр", "метра", "метров"};
constexpr NounForms kHour = {"час", "часа", "часов"};
constexpr NounForms kMinute = {"минута", "минуты", "минут"};

// Beyond these a value is taken for a fault of the answer and left out.
constexpr double kTemperatureBound = 100;
constexpr double kPrecipitationBound = 10000;
constexpr double kWindBound = 200;
// Less than this is no precipitation at all.
constexpr double kTracePrecipitation = 0.05;
// Days whose lowest (and highest) temperatures differ by no more than this read as alike.
constexpr int kAlikeSpread = 3;

// The kinds of weather that a run of days is summarised by.
enum class Kind { Clear, Cloudy, Fog, Drizzle, Rain, Snow, Thunder };

struct Weather {
    int code;
    Kind kind;
    const char* phrase;
};

// WMO 4677 as Open-Meteo uses it.
constexpr std::array<Weather, 28> kWeather = {{
    {0, Kind::Clear, "ясно"},
    {1, Kind::Clear, "малооблачно"},
    {2, Kind::Cloudy, "переменная облачность"},
    {3, Kind::Cloudy, "пасмурно"},
    {45, Kind::Fog, "туман"},
    {48, Kind::Fog, "туман с изморозью"},
    {51, Kind::Drizzle, "слабая морось"},
    {53, Kind::Drizzle, "морось"},
    {55, Kind::Drizzle, "сильная морось"},
    {56, Kind::Drizzle, "слабая ледяная морось"},
    {57, Kind::Drizzle, "сильная ледяная морось"},
    {61, Kind::Rain, "небольшой дождь"},
    {63, Kind::Rain, "дождь"},
    {65, Kind::Rain, "сильный дождь"},
    {66, Kind::Rain, "небольшой ледяной дождь"},
    {67, Kind::Rain, "сильный ледяной дождь"},
    {71, Kind::Snow, "небольшой снег"},
    {73, Kind::Snow, "снег"},
    {75, Kind::Snow, "сильный снегопад"},
    {77, Kind::Snow, "снежные зёрна"},
    {80, Kind::Rain, "кратковременный дождь"},
    {81, Kind::Rain, "ливень"},
    {82, Kind::Rain, "сильный ливень"},
    {85, Kind::Snow, "кратковременный снег"},
    {86, Kind::Snow, "снежные заряды"},
    {95, Kind::Thunder, "гроза"},
    {96, Kind::Thunder, "гроза с градом"},
    {99, Kind::Thunder, "гроза с сильным градом"},
}};

// A run of days of one kind but different weather.
const char* kindPhrase(Kind kind) {
    switch (kind) {
        case Kind::Clear:
            return "малооблачно";
        case Kind::Cloudy:
            return "облачно";
        case Kind::Fog:
            return "туман";
        case Kind::Drizzle:
            return "морось";
        case Kind::Rain:
            return "временами дождь";
        case Kind::Snow:
            return "временами снег";
        case Kind::Thunder:
            return "грозы";
    }
    return "";
}

bool precipitates(Kind kind) {
    return kind != Kind::Clear && kind != Kind::Cloudy && kind != Kind::Fog;
}

constexpr std::array<const char*, 12> kMonthsGenitive = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

// Indexed by std::chrono::weekday::c_encoding(): Sunday first.
constexpr std::array<const char*, 7> kWeekdaysAccusative = {
    "воскресенье", "понедельник", "вторник", "среду", "четверг", "пятницу", "субботу"};
constexpr std::array<const char*, 7> kWeekdaysGenitive = {
    "воскресенья", "понедельника", "вторника", "среды", "четверга", "пятницы", "субботы"};

constexpr std::array<const char*, 8> kWindDirections = {
    "северный", "северо-восточный", "восточный", "юго-восточный",
    "южный",    "юго-западный",     "западный",  "северо-западный"};

// A day with every value checked and rounded as it will be read.
struct Day {
    std::optional<std::chrono::sys_days> date;
    int month = 0;  // 1...12 when the date is known
    int dayOfMonth = 0;
    unsigned weekday = 0;  // c_encoding
    const Weather* weather = nullptr;
    std::optional<int> lowest;
    std::optional<int> highest;
    std::optional<double> precipitation;
    std::optional<int> probability;
    std::optional<int> windSpeed;
    std::optional<int> windSector;
};

std::optional<int> rounded(const std::optional<double>& value, double low, double high) {
    if (!value || !std::isfinite(*value) || *value < low || *value > high) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(*value));
}

Day readDay(const DayForecast& forecast) {
    Day day;
    // chrono's year holds -32767...32767: anything beyond is no date of a forecast.
    const std::chrono::year_month_day date{
        std::chrono::year{std::clamp(forecast.date.year, 0, 9999)},
        std::chrono::month{static_cast<unsigned>(std::clamp(forecast.date.month, 0, 13))},
        std::chrono::day{static_cast<unsigned>(std::clamp(forecast.date.day, 0, 32))}};
    if (date.ok() && forecast.date.year > 0 && forecast.date.year <= 9999) {
        day.date = std::chrono::sys_days{date};
        day.month = forecast.date.month;
        day.dayOfMonth = forecast.date.day;
        day.weekday = std::chrono::weekday{*day.date}.c_encoding();
    }
    if (forecast.weatherCode) {
        const auto found = std::find_if(kWeather.begin(), kWeather.end(), [&](const Weather& w) {
            return w.code == *forecast.weatherCode;
        });
        day.weather = found == kWeather.end() ? nullptr : &*found;
    }
    day.lowest = rounded(forecast.temperatureMin, -kTemperatureBound, kTemperatureBound);
    day.highest = rounded(forecast.temperatureMax, -kTemperatureBound, kTemperatureBound);
    if (day.lowest && day.highest && *day.lowest > *day.highest) {
        std::swap(day.lowest, day.highest);
    }
    if (forecast.precipitationSum && std::isfinite(*forecast.precipitationSum) &&
        *forecast.precipitationSum >= 0 && *forecast.precipitationSum <= kPrecipitationBound) {
        day.precipitation = *forecast.precipitationSum;
    }
    if (forecast.precipitationProbability && *forecast.precipitationProbability >= 0 &&
        *forecast.precipitationProbability <= 100) {
        day.probability = *forecast.precipitationProbability;
    }
    day.windSpeed = rounded(forecast.windSpeedMax, 0, kWindBound);
    if (forecast.windDirection) {
        const int degrees = (*forecast.windDirection % 360 + 360) % 360;
        // Eight sectors of 45°, centred on north, north-east...
        day.windSector = (degrees * 2 + 45) / 90 % 8;
    }
    return day;
}

// "плюс два градуса", "минус один градус", "ноль градусов"; genitive "минус трёх градусов".
std::string signedNumber(int value, Case grammaticalCase) {
    if (value == 0) {
        return cardinal(0, Gender::Masculine, grammaticalCase);
    }
    return std::string(value > 0 ? "плюс " : "минус ") +
           cardinal(std::abs(value), Gender::Masculine, grammaticalCase);
}

std::string degrees(int value, Case grammaticalCase) {
    return signedNumber(value, grammaticalCase) + ' ' +
           nounAfter(std::abs(value), kDegree, grammaticalCase);
}

std::string temperaturePhrase(const std::optional<int>& lowest, const std::optional<int>& highest) {
    if (lowest && highest) {
        if (*lowest == *highest) {
            return degrees(*lowest, Case::Nominative);
        }
        return "от " + signedNumber(*lowest, Case::Genitive) + " до " +
               degrees(*highest, Case::Genitive);
    }
    if (lowest) {
        return "не ниже " + degrees(*lowest, Case::Genitive);
    }
    if (highest) {
        return "не выше " + degrees(*highest, Case::Genitive);
    }
    return {};
}

int wholeMillimetres(double millimetres) {
    return std::max(1, static_cast<int>(std::lround(millimetres)));
}

// The wind of the days with these directions, in order: "северный ветер", for two neighbouring
// ones "северный и северо-восточный ветер", else "ветер переменных направлений".
std::string windDirection(const std::vector<int>& sectors) {
    std::vector<int> distinct;
    for (const int sector : sectors) {
        if (std::find(distinct.begin(), distinct.end(), sector) == distinct.end()) {
            distinct.push_back(sector);
        }
    }
    auto name = [](int sector) {
        return std::string(kWindDirections.at(static_cast<std::size_t>(sector)));
    };
    if (distinct.empty()) {
        return {};
    }
    if (distinct.size() == 1) {
        return name(distinct[0]) + " ветер";
    }
    const int apart = (distinct[0] - distinct[1] + 8) % 8;
    if (distinct.size() == 2 && (apart == 1 || apart == 7)) {
        return name(distinct[0]) + " и " + name(distinct[1]) + " ветер";
    }
    return "ветер переменных направлений";
}

// upTo: the highest speed of several days, "до пяти метров в секунду".
std::string windPhrase(const std::string& direction, const std::optional<int>& speed, bool upTo) {
    if (speed && *speed == 0) {
        return "штиль";
    }
    if (!speed) {
        return direction;
    }
    std::string text = direction.empty() ? std::string("ветер ") : direction + ", ";
    text += upTo ? "до " + counted(*speed, kMetre, Gender::Masculine, Case::Genitive)
                 : counted(*speed, kMetre);
    return text + " в секунду";
}

// Appends the phrases of one day's (or one run's) precipitation.
void addPrecipitation(std::vector<std::string>& parts, std::optional<double> sum, bool allDry,
                      std::optional<int> probability, bool precipitating, bool summary) {
    const bool noProbability = probability && *probability == 0;
    if ((allDry || (!sum && noProbability)) && !precipitating) {
        parts.emplace_back("без осадков");
        return;
    }
    if (sum && *sum >= kTracePrecipitation) {
        parts.push_back(
            "до " +
            counted(wholeMillimetres(*sum), kMillimetre, Gender::Masculine, Case::Genitive) +
            (summary ? " осадков в сутки" : " осадков"));
    }
    if (probability && *probability > 0) {
        parts.push_back(summary
                            ? "вероятность осадков до " +
                                  counted(*probability, kPercent, Gender::Masculine, Case::Genitive)
                            : "вероятность осадков " + counted(*probability, kPercent));
    }
}

std::string dateText(const Day& day, bool withMonth) {
    std::string text = dayOrdinalGenitive(day.dayOfMonth);
    if (withMonth) {
        text += ' ';
        text += kMonthsGenitive.at(static_cast<std::size_t>(day.month - 1));
    }
    return text;
}

std::string inWeekday(unsigned weekday) {
    // "во вторник": в before в- and a cluster of consonants.
    return std::string(weekday == 2 ? "во " : "в ") + kWeekdaysAccusative.at(weekday);
}

// Upper case of the first letter, for the Russian letters that a sentence here starts with.
std::string capitalised(std::string text) {
    if (text.size() < 2) {
        return text;
    }
    const auto first = static_cast<unsigned char>(text[0]);
    const auto second = static_cast<unsigned char>(text[1]);
    const unsigned letter = ((first & 0x1FU) << 6U) | (second & 0x3FU);
    unsigned upper = letter;
    if ((first & 0xE0U) != 0xC0U) {
        return text;
    }
    if (letter >= 0x430 && letter <= 0x44F) {
        upper = letter - 0x20;
    } else if (letter == 0x451) {
        upper = 0x401;
    }
    text[0] = static_cast<char>(0xC0U | (upper >> 6U));
    text[1] = static_cast<char>(0x80U | (upper & 0x3FU));
    return text;
}

std::string sentence(const std::string& heading, const std::vector<std::string>& parts) {
    std::string body;
    for (const std::string& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!body.empty()) {
            body += ", ";
        }
        body += part;
    }
    if (heading.empty()) {
        return body.empty() ? std::string() : capitalised(body) + '.';
    }
    return capitalised(heading) + ": " + (body.empty() ? "данных о погоде нет" : body) + '.';
}

std::string daySentence(const Day& day) {
    std::vector<std::string> parts;
    if (day.weather != nullptr) {
        parts.emplace_back(day.weather->phrase);
    }
    parts.push_back(temperaturePhrase(day.lowest, day.highest));
    const bool dry = day.precipitation && *day.precipitation < kTracePrecipitation;
    addPrecipitation(parts, day.precipitation, dry, day.probability,
                     day.weather != nullptr && precipitates(day.weather->kind), false);
    parts.push_back(windPhrase(day.windSector ? windDirection({*day.windSector}) : std::string(),
                               day.windSpeed, false));
    std::string heading;
    if (day.date) {
        heading = inWeekday(day.weekday) + ", " + dateText(day, true);
    }
    return sentence(heading, parts);
}

// "С понедельника, двадцать первого, по среду, двадцать третьего декабря"; for two days
// "В субботу и воскресенье, девятнадцатого и двадцатого декабря".
std::string runHeading(const Day& first, const Day& last, std::size_t length) {
    const bool sameMonth = first.month == last.month;
    if (length == 2) {
        return inWeekday(first.weekday) + " и " + kWeekdaysAccusative.at(last.weekday) + ", " +
               dateText(first, !sameMonth) + " и " + dateText(last, true);
    }
    const unsigned from = first.weekday;
    // "со вторника", "со среды".
    const std::string since = from == 2 || from == 3 ? "со " : "с ";
    return since + kWeekdaysGenitive.at(from) + ", " + dateText(first, !sameMonth) + ", по " +
           kWeekdaysAccusative.at(last.weekday) + ", " + dateText(last, true);
}

std::string runSentence(const std::vector<Day>& days, std::size_t begin, std::size_t end) {
    const Day& first = days[begin];
    std::vector<std::string> parts;
    bool sameWeather = true;
    std::optional<int> lowest;
    std::optional<int> highest;
    std::optional<double> wettest;
    bool allDry = true;
    std::optional<int> probability;
    std::optional<int> windSpeed;
    std::vector<int> sectors;
    bool everyDirection = true;  // a direction missing on a day is no direction for the run
    for (std::size_t i = begin; i < end; ++i) {
        const Day& day = days[i];
        sameWeather = sameWeather && day.weather == first.weather;
        if (day.lowest) {
            lowest = std::min(lowest.value_or(*day.lowest), *day.lowest);
        }
        if (day.highest) {
            highest = std::max(highest.value_or(*day.highest), *day.highest);
        }
        allDry = allDry && day.precipitation && *day.precipitation < kTracePrecipitation;
        if (day.precipitation) {
            wettest = std::max(wettest.value_or(0.0), *day.precipitation);
        }
        if (day.probability) {
            probability = std::max(probability.value_or(0), *day.probability);
        }
        if (day.windSpeed) {
            windSpeed = std::max(windSpeed.value_or(0), *day.windSpeed);
        }
        if (day.windSector) {
            sectors.push_back(*day.windSector);
        } else {
            everyDirection = false;
        }
    }
    const Kind kind = first.weather->kind;
    parts.emplace_back(sameWeather ? first.weather->phrase : kindPhrase(kind));
    parts.push_back(temperaturePhrase(lowest, highest));
    addPrecipitation(parts, wettest, allDry, probability, precipitates(kind), true);
    parts.push_back(
        windPhrase(everyDirection ? windDirection(sectors) : std::string(), windSpeed, true));
    return sentence(runHeading(first, days[end - 1], end - begin), parts);
}

bool spreadIsSmall(const std::vector<Day>& days, std::size_t begin, std::size_t end,
                   std::optional<int> Day::*value) {
    const bool known = static_cast<bool>(days[begin].*value);
    int low = known ? *(days[begin].*value) : 0;
    int high = low;
    for (std::size_t i = begin; i < end; ++i) {
        if (static_cast<bool>(days[i].*value) != known) {
            return false;
        }
        if (known) {
            low = std::min(low, *(days[i].*value));
            high = std::max(high, *(days[i].*value));
        }
    }
    return high - low <= kAlikeSpread;
}

// Days [begin, end) read as one: consecutive dates, one kind of weather, close temperatures.
bool alike(const std::vector<Day>& days, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        const Day& day = days[i];
        if (!day.date || day.weather == nullptr || day.weather->kind != days[begin].weather->kind) {
            return false;
        }
        if (i > begin && *day.date - *days[i - 1].date != std::chrono::days{1}) {
            return false;
        }
    }
    return spreadIsSmall(days, begin, end, &Day::lowest) &&
           spreadIsSmall(days, begin, end, &Day::highest);
}

std::string hoursAndMinutes(int hour, int minute) {
    std::string text = counted(hour, kHour, Gender::Masculine, Case::Genitive);
    if (minute != 0) {
        text += ' ' + counted(minute, kMinute, Gender::Feminine, Case::Genitive);
    }
    return text;
}

}  // namespace

std::string forecastText(const std::vector<weather::DayForecast>& forecasts) {
    std::vector<Day> days;
    days.reserve(forecasts.size());
    for (const DayForecast& forecast : forecasts) {
        days.push_back(readDay(forecast));
    }
    std::string text;
    std::size_t begin = 0;
    while (begin < days.size()) {
        std::size_t end = begin + 1;
        while (end < days.size() && alike(days, begin, end + 1)) {
            ++end;
        }
        const std::string said =
            end - begin > 1 ? runSentence(days, begin, end) : daySentence(days[begin]);
        if (!said.empty()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += said;
        }
        begin = end;
    }
    return text;
}

std::string staleNotice(std::int64_t fetchedAt, int utcOffsetSeconds) {
    // A time outside these bounds is no time of a fetch; the notice then names none.
    constexpr std::int64_t kLatest = std::int64_t{1} << 40;
    constexpr int kLargestOffset = 18 * 3600;
    if (fetchedAt < 0 || fetchedAt > kLatest || std::abs(utcOffsetSeconds) > kLargestOffset) {
        return "Этот прогноз не удалось обновить.";
    }
    const std::chrono::sys_seconds local{std::chrono::seconds{fetchedAt + utcOffsetSeconds}};
    const auto midnight = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{midnight};
    const std::chrono::hh_mm_ss time{local - midnight};
    Day day;
    day.month = static_cast<int>(static_cast<unsigned>(date.month()));
    day.dayOfMonth = static_cast<int>(static_cast<unsigned>(date.day()));
    return "Прогноз от " + dateText(day, true) + ", " +
           hoursAndMinutes(static_cast<int>(time.hours().count()),
                           static_cast<int>(time.minutes().count())) +
           ". Обновить его не удалось.";
}

std::string failureText(Failure failure) {
    switch (failure) {
        case Failure::NoConnection:
            return "Не удалось связаться со службой погоды. Проверьте подключение к интернету.";
        case Failure::TimedOut:
            return "Служба погоды не ответила вовремя. Проверьте подключение к интернету или "
                   "попробуйте позже.";
        case Failure::ServiceError:
            return "Служба погоды ответила ошибкой. Попробуйте позже; если ошибка повторяется, "
                   "проверьте адрес службы погоды в настройках службы прогнозов.";
        case Failure::BadAnswer:
            return "Ответ службы погоды не удалось прочитать. Проверьте адрес службы погоды в "
                   "настройках службы прогнозов.";
        case Failure::NoDays:
            return "Прогноза на эти дни пока нет. Попробуйте позже.";
        case Failure::TooManyPlaces:
            return "Прогноз для этого места пока не получен: за последний час запрошено слишком "
                   "много новых мест. Попробуйте позже.";
    }
    return "Прогноз не удалось получить.";
}

}  // namespace voice
