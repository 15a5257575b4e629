// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/forecast_answer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <cmath>

#include "weather/day_parts.h"
#include "weather/forecast_source.h"

namespace weather {
namespace {

// Beyond these no day on Earth goes; a value outside is a fault of the answer, not weather.
constexpr double kLowestTemperature = -100;
constexpr double kHighestTemperature = 100;
constexpr double kMostPrecipitation = 500;  // millimetres an hour
constexpr double kStrongestWind = 150;      // metres per second
// Seconds, the limit both east and west of UTC.
constexpr int kLargestOffset = 18 * 3600;
constexpr int kLastWeatherCode = 99;

// "2026-12-19T05:00" on the place's own clock, a day that the calendar has and a time of it.
std::optional<LocalTime> timeOf(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text.size() != 16 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' ||
        text[13] != u':') {
        return std::nullopt;
    }
    // toInt() alone would also take a sign, so "-5" could pass as an hour.
    for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15}) {
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    const Date date{text.first(4).toInt(), text.sliced(5, 2).toInt(), text.sliced(8, 2).toInt()};
    const std::chrono::year_month_day calendar{std::chrono::year(date.year),
                                               std::chrono::month(unsigned(date.month)),
                                               std::chrono::day(unsigned(date.day))};
    const int hour = text.sliced(11, 2).toInt();
    const int minute = text.sliced(14, 2).toInt();
    // ok() turns down dates such as 2026-02-30, which midnightOf would otherwise turn into some
    // other day or number. 24:00 is turned down as well.
    if (date.year < 1 || !calendar.ok() || hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return midnightOf(date) + LocalTime{hour} * 3600 + LocalTime{minute} * 60;
}

// One variable of a block: its array, and the factor and offset that bring its unit to ours. A
// unit the answer names that we don't know empties the variable: a value in it would lie.
struct Variable {
    QJsonArray values;
    double factor = 1;
    double offset = 0;
    bool known = true;

    // The bounds are in our unit, as they are checked after the conversion: 41 °F becomes 5 °C and
    // is then held against -100 to 100. An array shorter than the list of times gives empty values
    // for the rest, and null or a string is no double. The index must not be negative.
    std::optional<double> at(qsizetype index, double lowest, double highest) const {
        if (!known || index >= values.size() || !values.at(index).isDouble()) {
            return std::nullopt;
        }
        const double value = values.at(index).toDouble() * factor + offset;
        if (!std::isfinite(value) || value < lowest || value > highest) {
            return std::nullopt;
        }
        return value;
    }
};

// A value in this unit times factor, plus offset, is the value in ours; 32 °F is 160/9 - 160/9 = 0
// °C.
struct Unit {
    const char* name;
    double factor;
    double offset;
};

const std::initializer_list<Unit> kCodeUnits{{"wmo code", 1, 0}};
const std::initializer_list<Unit> kCelsius{{"°C", 1, 0}, {"°F", 5.0 / 9, -160.0 / 9}};
const std::initializer_list<Unit> kMillimetres{{"mm", 1, 0}, {"inch", 25.4, 0}};
const std::initializer_list<Unit> kPercent{{"%", 1, 0}};
// 36 km/h is 10 m/s; a knot is 1852 m in 3600 s.
const std::initializer_list<Unit> kSpeed{
    {"m/s", 1, 0}, {"km/h", 1 / 3.6, 0}, {"mph", 0.44704, 0}, {"kn", 1852.0 / 3600, 0}};
const std::initializer_list<Unit> kDegrees{{"°", 1, 0}};

// The variable name of block, whose units are in units; in a block of one moment ("current")
// the value stands alone, read as an array of one.
Variable variable(const QJsonObject& block, const QJsonObject& units, const char* name,
                  std::initializer_list<Unit> accepted, bool oneMoment) {
    Variable result;
    const QJsonValue value = block.value(QLatin1String(name));
    // A variable that is missing or no array becomes an empty array, or one without a number, so
    // at() finds nothing and the other variables are still read.
    result.values = oneMoment ? QJsonArray{value} : value.toArray();
    const QJsonValue unit = units.value(QLatin1String(name));
    if (!unit.isString()) {
        return result;  // as asked for
    }
    // Stays false unless a name matches exactly. The names go through fromUtf8() because the
    // degree sign is more than one byte in UTF-8.
    result.known = false;
    for (const Unit& candidate : accepted) {
        if (unit.toString() == QString::fromUtf8(candidate.name)) {
            result.factor = candidate.factor;
            result.offset = candidate.offset;
            result.known = true;
        }
    }
    return result;
}

// A fraction is turned down rather than rounded, since 61.5 lies between two codes and is neither.
// The callers pass values that at() has already bounded, so the conversion to int can't overflow.
std::optional<int> wholeNumber(std::optional<double> value) {
    if (!value || std::floor(*value) != *value) {
        return std::nullopt;
    }
    return int(*value);
}

// For quantities where a fraction is only finer detail; like wholeNumber, it relies on at() for a
// range that fits an int.
std::optional<int> rounded(std::optional<double> value) {
    if (!value) {
        return std::nullopt;
    }
    return int(std::lround(*value));
}

// Degrees the wind blows from, 360 as 0.
std::optional<int> direction(const Variable& directions, qsizetype index) {
    // Rounding comes before the test for 360, so 359.6 also ends up as 0. An empty value doesn't
    // equal 360 and is passed on empty.
    const std::optional<int> degrees = rounded(directions.at(index, 0, 360));
    return degrees == 360 ? 0 : degrees;
}

// The values of a block (hourly or current) at one index.
struct Values {
    Variable code;
    Variable temperature;
    Variable precipitation;
    Variable probability;
    Variable speed;
    Variable direction;
    Variable gusts;

    // Looks up each variable and its unit once per block, so that reading an hour is then a matter
    // of indexing. The keys are those of the service's answer and must match it letter for letter.
    Values(const QJsonObject& block, const QJsonObject& units, bool oneMoment)
        : code(variable(block, units, "weather_code", kCodeUnits, oneMoment)),
          temperature(variable(block, units, "temperature_2m", kCelsius, oneMoment)),
          precipitation(variable(block, units, "precipitation", kMillimetres, oneMoment)),
          probability(variable(block, units, "precipitation_probability", kPercent, oneMoment)),
          speed(variable(block, units, "wind_speed_10m", kSpeed, oneMoment)),
          direction(variable(block, units, "wind_direction_10m", kDegrees, oneMoment)),
          gusts(variable(block, units, "wind_gusts_10m", kSpeed, oneMoment)) {}
};

// Each value is checked by itself: a bad one is left empty and doesn't cost the hour its others. i
// is the place in the service's arrays, not in the list of hours kept.
HourForecast hourAt(const Values& values, qsizetype i, LocalTime time) {
    HourForecast hour;
    hour.time = time;
    // Only the range is checked here; a code in it that names no weather, such as 50, is kept, and
    // addHour passes over it.
    hour.weatherCode = wholeNumber(values.code.at(i, 0, kLastWeatherCode));
    hour.temperature = values.temperature.at(i, kLowestTemperature, kHighestTemperature);
    hour.precipitation = values.precipitation.at(i, 0, kMostPrecipitation);
    hour.precipitationProbability = rounded(values.probability.at(i, 0, 100));
    hour.windSpeed = values.speed.at(i, 0, kStrongestWind);
    hour.windDirection = direction(values.direction, i);
    hour.windGusts = values.gusts.at(i, 0, kStrongestWind);
    return hour;
}

// Asks whether a value is there, not whether it differs from zero: 0 °C or 0 mm is a value.
bool hasValues(const HourForecast& hour) {
    return hour.weatherCode || hour.temperature || hour.precipitation ||
           hour.precipitationProbability || hour.windSpeed || hour.windDirection || hour.windGusts;
}

// An empty result doesn't spoil the forecast: readForecastObject keeps the hours and leaves
// current empty.
std::optional<CurrentWeather> currentOf(const QJsonObject& root) {
    const QJsonObject block = root.value(QLatin1String("current")).toObject();
    const std::optional<LocalTime> time = timeOf(block.value(QLatin1String("time")));
    if (!time) {
        return std::nullopt;
    }
    // The block is read by the same code as the hours, as one hour at index 0, so units and limits
    // are the same for both.
    const Values values(block, root.value(QLatin1String("current_units")).toObject(), true);
    const HourForecast now = hourAt(values, 0, *time);
    // A wind direction alone is not enough to call it weather.
    if (!now.weatherCode && !now.temperature && !now.windSpeed) {
        return std::nullopt;
    }
    return CurrentWeather{*time, now.weatherCode, now.temperature, now.windSpeed,
                          now.windDirection};
}

// Keeps the rule that an answer has either a forecast or a why.
ForecastAnswer noForecast(std::string why) {
    ForecastAnswer answer;
    answer.why = std::move(why);
    return answer;
}

// The JSON document of an answer; empty, with why, when it is none.
std::optional<QJsonDocument> jsonOf(std::string_view json, std::string* why) {
    QJsonParseError error{};
    // The bytes are copied with their length, so json needs no zero at its end.
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        *why = "not JSON: " + error.errorString().toStdString() + " at byte " +
               std::to_string(error.offset);
        return std::nullopt;
    }
    return document;
}

// Reads one place's object. An error object is told apart first, as refused marks a refusal by the
// service and not an answer that can't be read. Then come the hours, without which there is no
// forecast; the current weather and the offset may be missing.
ForecastAnswer readForecastObject(const QJsonObject& root) {
    if (root.value(QLatin1String("error")).toBool(false)) {
        ForecastAnswer answer =
            noForecast("the service refused: " + root.value(QLatin1String("reason"))
                                                     .toString(QStringLiteral("no reason given"))
                                                     .toStdString());
        answer.refused = true;
        return answer;
    }
    const QJsonObject hourly = root.value(QLatin1String("hourly")).toObject();
    const QJsonArray times = hourly.value(QLatin1String("time")).toArray();
    if (times.isEmpty()) {
        return noForecast("no hours in the answer");
    }
    const Values values(hourly, root.value(QLatin1String("hourly_units")).toObject(), false);

    PlaceForecast forecast;
    // The hours run on from the first good time for as long as each next one is later.
    const auto most = static_cast<std::size_t>(kMaxDays) * 24;
    // Bad times at the start are passed over, while a later one that is bad or not later than the
    // last ends the list: 05:00, 06:00, 06:00, 07:00 keeps two hours. This gives the order that
    // HourForecast lists promise. At most 16 × 24 = 384 hours are kept.
    for (qsizetype i = 0; i < times.size() && forecast.hours.size() < most; ++i) {
        const std::optional<LocalTime> time = timeOf(times.at(i));
        if (!forecast.hours.empty() && (!time || *time <= forecast.hours.back().time)) {
            break;
        }
        if (time) {
            forecast.hours.push_back(hourAt(values, i, *time));
        }
    }
    // Hours the answer names but says nothing of are no forecast of them.
    while (!forecast.hours.empty() && !hasValues(forecast.hours.back())) {
        // Only the end is trimmed; an hour without values between others stays, with all its
        // values empty.
        forecast.hours.pop_back();
    }
    if (forecast.hours.empty()) {
        return noForecast("no hour with a time and a value");
    }
    forecast.current = currentOf(root);
    // Wrapped as a Variable to get the same checks of type and range. It names no unit, so the
    // factor is 1; 19 hours, 68400 s, is beyond the limit and counts as missing.
    const std::optional<int> offset =
        wholeNumber(Variable{QJsonArray{root.value(QLatin1String("utc_offset_seconds"))}}.at(
            0, -kLargestOffset, kLargestOffset));
    forecast.utcOffsetSeconds = offset.value_or(0);
    ForecastAnswer answer;
    // fetchedAt is still 0 here, as it isn't read from the answer; readCachedForecast fills it in
    // from its file's first line.
    answer.forecast = std::move(forecast);
    return answer;
}

}  // namespace

ForecastAnswer readForecastAnswer(std::string_view json) {
    std::string why;
    const std::optional<QJsonDocument> document = jsonOf(json, &why);
    if (!document) {
        return noForecast(why);
    }
    if (!document->isObject()) {
        return noForecast("not a JSON object");
    }
    return readForecastObject(document->object());
}

// Gives either exactly one answer per place, in order, or nothing with why set. why must point to
// a string here, unlike in parseForecastAnswer.
std::vector<ForecastAnswer> readForecastAnswers(std::string_view json, std::size_t places,
                                                std::string* why) {
    const std::optional<QJsonDocument> document = jsonOf(json, why);
    if (!document) {
        return {};
    }
    // One place is answered as one object, several as a list of them in the order asked.
    if (document->isObject()) {
        const ForecastAnswer answer = readForecastObject(document->object());
        // A refusal of a request for three places comes back as three refused answers; a single
        // forecast for three places is turned down, as it can't be told whose it is.
        if (places == 1 || answer.refused) {
            return std::vector<ForecastAnswer>(places, answer);  // a refusal is every place's
        }
        *why = "one answer for " + std::to_string(places) + " places";
        return {};
    }
    const QJsonArray list = document->array();
    // isArray() is asked as well as the size, since array() of anything else is empty and would
    // pass for an answer about no places.
    if (!document->isArray() || static_cast<std::size_t>(list.size()) != places) {
        *why = "the answer holds " + std::to_string(document->isArray() ? list.size() : 0) +
               " forecasts for " + std::to_string(places) + " places";
        return {};
    }
    std::vector<ForecastAnswer> answers;
    answers.reserve(places);
    // A bad entry keeps its slot with a why of its own, so entry i stays place i and the other
    // places keep their forecasts.
    for (const auto& entry : list) {
        answers.push_back(entry.isObject() ? readForecastObject(entry.toObject())
                                           : noForecast("the place's entry is no JSON object"));
    }
    return answers;
}

std::optional<PlaceForecast> parseForecastAnswer(std::string_view json, std::string* why) {
    ForecastAnswer answer = readForecastAnswer(json);
    // why may be null here. On success it is emptied, which clears what an earlier call left in
    // it.
    if (why != nullptr) {
        *why = answer.why;
    }
    return std::move(answer.forecast);
}

}  // namespace weather
