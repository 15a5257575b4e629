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

#include "weather/forecast_source.h"

namespace weather {
namespace {

// Beyond these no day on Earth goes; a value outside is a fault of the answer, not weather.
constexpr double kLowestTemperature = -100;
constexpr double kHighestTemperature = 100;
constexpr double kMostPrecipitation = 2000;  // millimetres a day
constexpr double kStrongestWind = 150;       // metres per second
constexpr int kLargestOffset = 18 * 3600;
constexpr int kLastWeatherCode = 99;

// "2026-12-19", and a day that the calendar has.
std::optional<Date> dateOf(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') {
        return std::nullopt;
    }
    for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    const Date date{text.first(4).toInt(), text.sliced(5, 2).toInt(), text.sliced(8, 2).toInt()};
    const std::chrono::year_month_day calendar{std::chrono::year(date.year),
                                               std::chrono::month(unsigned(date.month)),
                                               std::chrono::day(unsigned(date.day))};
    if (date.year < 1 || !calendar.ok()) {
        return std::nullopt;
    }
    return date;
}

Date nextDay(const Date& date) {
    const std::chrono::year_month_day next{
        std::chrono::sys_days(std::chrono::year_month_day{std::chrono::year(date.year),
                                                          std::chrono::month(unsigned(date.month)),
                                                          std::chrono::day(unsigned(date.day))}) +
        std::chrono::days(1)};
    return {int(next.year()), int(unsigned(next.month())), int(unsigned(next.day()))};
}

bool sameDay(const Date& a, const Date& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// One variable of the daily block: its array, and the factor and offset that bring its unit to
// ours. A unit the answer names that we don't know empties the variable: a value in it would lie.
struct Variable {
    QJsonArray values;
    double factor = 1;
    double offset = 0;
    bool known = true;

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

struct Unit {
    const char* name;
    double factor;
    double offset;
};

Variable variable(const QJsonObject& daily, const QJsonObject& units, const char* name,
                  std::initializer_list<Unit> accepted) {
    Variable result;
    result.values = daily.value(QLatin1String(name)).toArray();
    const QJsonValue unit = units.value(QLatin1String(name));
    if (!unit.isString()) {
        return result;  // as asked for
    }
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

std::optional<int> wholeNumber(std::optional<double> value) {
    if (!value || std::floor(*value) != *value) {
        return std::nullopt;
    }
    return int(*value);
}

std::optional<int> rounded(std::optional<double> value) {
    if (!value) {
        return std::nullopt;
    }
    return int(std::lround(*value));
}

bool hasValues(const DayForecast& day) {
    return day.weatherCode || day.temperatureMin || day.temperatureMax || day.precipitationSum ||
           day.precipitationProbability || day.windSpeedMax || day.windDirection;
}

ForecastAnswer noForecast(std::string why) {
    ForecastAnswer answer;
    answer.why = std::move(why);
    return answer;
}

// The JSON document of an answer; empty, with why, when it is none.
std::optional<QJsonDocument> jsonOf(std::string_view json, std::string* why) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        *why = "not JSON: " + error.errorString().toStdString() + " at byte " +
               std::to_string(error.offset);
        return std::nullopt;
    }
    return document;
}

ForecastAnswer readForecastObject(const QJsonObject& root) {
    if (root.value(QLatin1String("error")).toBool(false)) {
        ForecastAnswer answer =
            noForecast("the service refused: " + root.value(QLatin1String("reason"))
                                                     .toString(QStringLiteral("no reason given"))
                                                     .toStdString());
        answer.refused = true;
        return answer;
    }
    const QJsonObject daily = root.value(QLatin1String("daily")).toObject();
    const QJsonArray times = daily.value(QLatin1String("time")).toArray();
    if (times.isEmpty()) {
        return noForecast("no days in the answer");
    }
    const QJsonObject units = root.value(QLatin1String("daily_units")).toObject();
    const Variable codes = variable(daily, units, "weather_code", {{"wmo code", 1, 0}});
    const std::initializer_list<Unit> celsius{{"°C", 1, 0}, {"°F", 5.0 / 9, -160.0 / 9}};
    const Variable highs = variable(daily, units, "temperature_2m_max", celsius);
    const Variable lows = variable(daily, units, "temperature_2m_min", celsius);
    const Variable precipitation =
        variable(daily, units, "precipitation_sum", {{"mm", 1, 0}, {"inch", 25.4, 0}});
    const Variable probability =
        variable(daily, units, "precipitation_probability_max", {{"%", 1, 0}});
    const Variable wind = variable(
        daily, units, "wind_speed_10m_max",
        {{"m/s", 1, 0}, {"km/h", 1 / 3.6, 0}, {"mph", 0.44704, 0}, {"kn", 1852.0 / 3600, 0}});
    const Variable direction = variable(daily, units, "wind_direction_10m_dominant", {{"°", 1, 0}});

    PlaceForecast forecast;
    // The days run on from the first good date for as long as each next one is the day after.
    for (qsizetype i = 0; i < times.size() && forecast.days.size() < std::size_t{kMaxDays}; ++i) {
        const std::optional<Date> date = dateOf(times.at(i));
        if (!forecast.days.empty() &&
            (!date || !sameDay(*date, nextDay(forecast.days.back().date)))) {
            break;
        }
        if (!date) {
            continue;
        }
        DayForecast day;
        day.date = *date;
        day.weatherCode = wholeNumber(codes.at(i, 0, kLastWeatherCode));
        day.temperatureMax = highs.at(i, kLowestTemperature, kHighestTemperature);
        day.temperatureMin = lows.at(i, kLowestTemperature, kHighestTemperature);
        // A minimum above the maximum is a fault of the answer; neither can be trusted.
        if (day.temperatureMin && day.temperatureMax && *day.temperatureMin > *day.temperatureMax) {
            day.temperatureMin.reset();
            day.temperatureMax.reset();
        }
        day.precipitationSum = precipitation.at(i, 0, kMostPrecipitation);
        day.precipitationProbability = rounded(probability.at(i, 0, 100));
        day.windSpeedMax = wind.at(i, 0, kStrongestWind);
        day.windDirection = rounded(direction.at(i, 0, 360));
        if (day.windDirection == 360) {
            day.windDirection = 0;
        }
        forecast.days.push_back(day);
    }
    // Days the answer names but says nothing of are no forecast of them.
    while (!forecast.days.empty() && !hasValues(forecast.days.back())) {
        forecast.days.pop_back();
    }
    if (forecast.days.empty()) {
        return noForecast("no day with a date and a value");
    }
    const std::optional<int> offset =
        wholeNumber(Variable{QJsonArray{root.value(QLatin1String("utc_offset_seconds"))}}.at(
            0, -kLargestOffset, kLargestOffset));
    forecast.utcOffsetSeconds = offset.value_or(0);
    ForecastAnswer answer;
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

std::vector<ForecastAnswer> readForecastAnswers(std::string_view json, std::size_t places,
                                                std::string* why) {
    const std::optional<QJsonDocument> document = jsonOf(json, why);
    if (!document) {
        return {};
    }
    // One place is answered as one object, several as a list of them in the order asked.
    if (document->isObject()) {
        const ForecastAnswer answer = readForecastObject(document->object());
        if (places == 1 || answer.refused) {
            return std::vector<ForecastAnswer>(places, answer);  // a refusal is every place's
        }
        *why = "one answer for " + std::to_string(places) + " places";
        return {};
    }
    const QJsonArray list = document->array();
    if (!document->isArray() || static_cast<std::size_t>(list.size()) != places) {
        *why = "the answer holds " + std::to_string(document->isArray() ? list.size() : 0) +
               " forecasts for " + std::to_string(places) + " places";
        return {};
    }
    std::vector<ForecastAnswer> answers;
    answers.reserve(places);
    for (const auto& entry : list) {
        answers.push_back(entry.isObject() ? readForecastObject(entry.toObject())
                                           : noForecast("the place's entry is no JSON object"));
    }
    return answers;
}

std::optional<PlaceForecast> parseForecastAnswer(std::string_view json, std::string* why) {
    ForecastAnswer answer = readForecastAnswer(json);
    if (why != nullptr) {
        *why = answer.why;
    }
    return std::move(answer.forecast);
}

}  // namespace weather
