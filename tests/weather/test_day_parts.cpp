// SPDX-License-Identifier: GPL-3.0-or-later
// A forecast's hours as nights (21:00 of the day before to 09:00) and days (09:00 to 21:00):
// which half an hour falls in, what is summed and what is the extreme of a half, the wind's mean
// direction, and the past left out.
#include <QTest>
#include <algorithm>
#include <vector>

#include "weather/day_parts.h"

namespace {

using weather::HourForecast;

constexpr weather::Date kSaturday = {2026, 12, 19};
constexpr weather::LocalTime kHour = 3600;

// The hour that ends at hour:00 of the day days after Saturday (hour 24: the next midnight).
HourForecast at(int days, int hour) {
    HourForecast forecast;
    forecast.time = weather::midnightOf(kSaturday) + (days * 24 + hour) * kHour;
    return forecast;
}

HourForecast warm(int days, int hour, double temperature) {
    HourForecast forecast = at(days, hour);
    forecast.temperature = temperature;
    return forecast;
}

HourForecast wet(int days, int hour, int code, double millimetres, double temperature = 1) {
    HourForecast forecast = warm(days, hour, temperature);
    forecast.weatherCode = code;
    forecast.precipitation = millimetres;
    return forecast;
}

HourForecast windy(int days, int hour, double speed, std::optional<int> direction,
                   double gusts = 0) {
    HourForecast forecast = at(days, hour);
    forecast.windSpeed = speed;
    forecast.windDirection = direction;
    forecast.windGusts = gusts;
    return forecast;
}

std::vector<weather::DayForecast> daysOf(const std::vector<HourForecast>& hours, int count = 3,
                                         weather::LocalTime now = 0) {
    return weather::forecastDays(hours, kSaturday, weather::dayAfter(kSaturday, count - 1), now);
}

}  // namespace

class TestDayParts final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void dates() {
        QCOMPARE(weather::dayAfter({2026, 12, 31}).year, 2027);
        QCOMPARE(weather::dayAfter({2028, 2, 28}).day, 29);
        QCOMPARE(weather::dateOf(weather::midnightOf({2027, 3, 1}) - 1).day, 28);
        QCOMPARE(weather::dateOf(weather::midnightOf({2027, 3, 1}) + 86399).month, 3);
    }

    // The hour that ends at 09:00 is the night's last, at 21:00 the day's; from 22:00 on it is
    // the next day's night, and the hour that ends at midnight too.
    void halves_data() {
        QTest::addColumn<int>("hour");  // the end of the hour, on Saturday
        QTest::addColumn<int>("day");   // 0 Saturday, 1 Sunday
        QTest::addColumn<bool>("daytime");
        QTest::newRow("01:00") << 1 << 0 << false;
        QTest::newRow("09:00") << 9 << 0 << false;
        QTest::newRow("10:00") << 10 << 0 << true;
        QTest::newRow("21:00") << 21 << 0 << true;
        QTest::newRow("22:00") << 22 << 1 << false;
        QTest::newRow("midnight") << 24 << 1 << false;
    }
    void halves() {
        QFETCH(int, hour);
        QFETCH(int, day);
        QFETCH(bool, daytime);
        const auto days = daysOf({warm(0, hour, 5)});
        QCOMPARE(days.size(), std::size_t{1});
        QCOMPARE(days[0].date.day, kSaturday.day + day);
        const weather::HalfDay& half = daytime ? days[0].day : days[0].night;
        QCOMPARE(half.hours, 1);
        QCOMPARE(half.from, at(0, hour).time - kHour);
        QCOMPARE((daytime ? days[0].night : days[0].day).hours, 0);
    }

    // A crafted day: a cold clear night with fog at dawn, a wet day with a thunderstorm.
    void aWholeDay() {
        std::vector<HourForecast> hours;
        for (int hour = 22; hour <= 33; ++hour) {  // Friday 22:00 to Saturday 09:00
            HourForecast night = warm(-1, hour, hour == 29 ? -8.4 : -5);
            night.weatherCode = hour >= 31 ? 45 : 0;
            night.precipitation = 0;
            night.precipitationProbability = 10;
            hours.push_back(night);
        }
        for (int hour = 10; hour <= 21; ++hour) {
            HourForecast day = warm(0, hour, hour == 15 ? 3.6 : 1);
            day.weatherCode = hour == 16 ? 95 : hour > 16 && hour < 19 ? 63 : 3;
            day.precipitation = hour >= 16 && hour < 19 ? 4 : 0.05;
            day.precipitationProbability = hour * 3;
            hours.push_back(day);
        }
        const auto days = daysOf(hours);
        QCOMPARE(days.size(), std::size_t{1});
        const weather::HalfDay& night = days[0].night;
        QCOMPARE(night.hours, 12);
        QCOMPARE(*night.lowest, -8.4);
        QCOMPARE(*night.highest, -5.0);
        QCOMPARE(night.fogHours, 3);
        QCOMPARE(*night.cloudiness, 3.0 * 3 / 12);  // fog hides the sky
        QCOMPARE(*night.rain + *night.snow, 0.0);
        QCOMPARE(night.wetHours, 0);
        QVERIFY(!night.precipitationCode && !night.thunder);
        QCOMPARE(*night.probability, 10);
        const weather::HalfDay& day = days[0].day;
        QCOMPARE(*day.lowest, 1.0);
        QCOMPARE(*day.highest, 3.6);
        QCOMPARE(*day.rain, 12 + 9 * 0.05);
        QCOMPARE(*day.snow, 0.0);
        QCOMPARE(day.wetHours, 3);
        QVERIFY(day.thunder && !day.hail && day.precipitationCode);
        QCOMPARE(*day.probability, 63);
        QCOMPARE(*day.cloudiness, 3.0);
    }

    // Snow by its code, or by the cold under a code that names none; freezing rain and hail.
    void whatFalls() {
        const auto days =
            daysOf({wet(0, 11, 73, 2.0, 3), wet(0, 12, 61, 1.0, -3), wet(0, 13, 3, 0.5, -1),
                    wet(0, 14, 3, 0.25, 2), wet(0, 15, 66, 0.5), wet(0, 16, 96, 0.5),
                    wet(1, 3, 56, 0.1), wet(1, 4, 99, 0)});
        QCOMPARE(days.size(), std::size_t{2});
        const weather::HalfDay& day = days[0].day;
        QCOMPARE(*day.snow, 2.5);
        QCOMPARE(*day.rain, 2.25);
        QVERIFY(day.freezingRain && !day.freezingDrizzle && day.hail && day.thunder);
        const weather::HalfDay& night = days[1].night;
        QVERIFY(night.freezingDrizzle && !night.freezingRain && night.hail);
        QCOMPARE(night.wetHours, 1);
        // A code outside WMO 4677 says nothing of the sky or what falls.
        const auto odd = daysOf({wet(0, 11, 50, 0)});
        QVERIFY(!odd[0].day.cloudiness && !odd[0].day.precipitationCode);
        // No amount given: none known, not none fallen.
        QVERIFY(!daysOf({warm(0, 11, 1)})[0].day.rain);
    }

    // The mean of the hours' directions, each weighted by its speed; none when they spread.
    void windDirection_data() {
        QTest::addColumn<QList<int>>("directions");
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<int>("mean");  // -1: none
        QTest::newRow("200° and 250°") << QList<int>{200, 250} << QList<double>{5, 5} << 225;
        QTest::newRow("across north") << QList<int>{350, 10, 0} << QList<double>{4, 4, 2} << 0;
        QTest::newRow("weighted by speed") << QList<int>{90, 180} << QList<double>{10, 1} << 96;
        QTest::newRow("opposite") << QList<int>{0, 180} << QList<double>{5, 5} << -1;
        QTest::newRow("all round") << QList<int>{0, 120, 240} << QList<double>{3, 3, 3} << -1;
        QTest::newRow("calm") << QList<int>{90, 90} << QList<double>{0, 0} << -1;
        QTest::newRow("one without a direction")
            << QList<int>{-1, 270} << QList<double>{9, 3} << 270;
    }
    void windDirection() {
        QFETCH(QList<int>, directions);
        QFETCH(QList<double>, speeds);
        QFETCH(int, mean);
        std::vector<HourForecast> hours;
        hours.reserve(static_cast<std::size_t>(directions.size()));
        for (int i = 0; i < directions.size(); ++i) {
            hours.push_back(
                windy(0, 10 + i, speeds[i],
                      directions[i] < 0 ? std::nullopt : std::optional<int>(directions[i]),
                      speeds[i] * 2));
        }
        const weather::Wind wind = daysOf(hours)[0].day.wind;
        const std::optional<int> said = weather::meanDirection(wind);
        QCOMPARE(said.value_or(-1), mean);
        QCOMPARE(*wind.highest, *std::max_element(speeds.begin(), speeds.end()));
        QCOMPARE(*wind.lowest, *std::min_element(speeds.begin(), speeds.end()));
        QCOMPARE(*wind.gusts, *wind.highest * 2);
    }

    // The hours that ended by now are left out, and so is a day left with none; the range's
    // bounds are kept.
    void thePastAndTheRange() {
        std::vector<HourForecast> hours;
        hours.reserve(72);
        for (int hour = 1; hour <= 72; ++hour) {
            hours.push_back(warm(0, hour, hour));
        }
        const weather::LocalTime afternoon = at(0, 15).time + 20 * kHour / 60;  // Saturday 15:20
        auto days = daysOf(hours, 2, afternoon);
        QCOMPARE(days.size(), std::size_t{2});
        QCOMPARE(days[0].night.hours, 0);
        QCOMPARE(days[0].day.hours, 6);  // the hour 15:00-16:00 is not over
        QCOMPARE(*days[0].day.lowest, 16.0);
        QCOMPARE(days[0].day.from, at(0, 15).time);
        QCOMPARE(days[1].night.hours, 12);
        QCOMPARE(*days[1].day.highest, 45.0);
        // The night after 21:00 of the range's last day is another day's.
        QCOMPARE(days[1].day.hours, 12);
        days = daysOf(hours, 3, at(1, 23).time);
        QCOMPARE(days.size(), std::size_t{1});
        QCOMPARE(days[0].date.day, 21);
        QCOMPARE(days[0].night.hours, 10);
        QVERIFY(daysOf(hours, 3, at(3, 0).time).empty());
        QVERIFY(weather::forecastDays(hours, {2026, 12, 21}, kSaturday, 0).empty());
    }
};

QTEST_GUILESS_MAIN(TestDayParts)
#include "test_day_parts.moc"
