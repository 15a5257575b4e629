// SPDX-License-Identifier: GPL-3.0-or-later
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "voice/forecast_text.h"

Q_DECLARE_METATYPE(weather::DayForecast)

namespace {

using weather::DayForecast;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr int kNoValue = INT_MIN;
// Saturday, the 19th of December 2026.
constexpr weather::Date kSaturday = {2026, 12, 19};
const QString kSaturdayHeading = QStringLiteral("В субботу, девятнадцатого декабря: ");

std::optional<double> given(double value) {
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

std::optional<int> given(int value) {
    return value == kNoValue ? std::nullopt : std::optional<int>(value);
}

// A day of which only the date is known.
DayForecast bareDay(weather::Date date = kSaturday) {
    DayForecast day;
    day.date = date;
    return day;
}

DayForecast fullDay(weather::Date date, int code, double lowest, double highest,
                    double precipitation = 0, int probability = 0, double wind = 3,
                    int direction = 90) {
    DayForecast day;
    day.date = date;
    day.weatherCode = code;
    day.temperatureMin = lowest;
    day.temperatureMax = highest;
    day.precipitationSum = precipitation;
    day.precipitationProbability = probability;
    day.windSpeedMax = wind;
    day.windDirection = direction;
    return day;
}

QString textOf(const std::vector<DayForecast>& days) {
    return QString::fromStdString(voice::forecastText(days));
}

QString textOf(const DayForecast& day) {
    return textOf(std::vector<DayForecast>{day});
}

}  // namespace

class TestForecastText final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void temperatures_data() {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<QString>("said");
        // One value: the noun agrees with the number.
        QTest::newRow("1") << 1.0 << 1.0 << "плюс один градус";
        QTest::newRow("2") << 2.0 << 2.0 << "плюс два градуса";
        QTest::newRow("4") << 4.0 << 4.0 << "плюс четыре градуса";
        QTest::newRow("5") << 5.0 << 5.0 << "плюс пять градусов";
        QTest::newRow("11") << 11.0 << 11.0 << "плюс одиннадцать градусов";
        QTest::newRow("12") << 12.0 << 12.0 << "плюс двенадцать градусов";
        QTest::newRow("14") << 14.0 << 14.0 << "плюс четырнадцать градусов";
        QTest::newRow("21") << 21.0 << 21.0 << "плюс двадцать один градус";
        QTest::newRow("22") << 22.0 << 22.0 << "плюс двадцать два градуса";
        QTest::newRow("25") << 25.0 << 25.0 << "плюс двадцать пять градусов";
        QTest::newRow("30") << 30.0 << 30.0 << "плюс тридцать градусов";
        QTest::newRow("0") << 0.0 << 0.0 << "ноль градусов";
        QTest::newRow("-1") << -1.0 << -1.0 << "минус один градус";
        QTest::newRow("-3") << -3.0 << -3.0 << "минус три градуса";
        QTest::newRow("-12") << -12.0 << -12.0 << "минус двенадцать градусов";
        QTest::newRow("-23") << -23.0 << -23.0 << "минус двадцать три градуса";
        QTest::newRow("-41") << -41.0 << -41.0 << "минус сорок один градус";
        // Rounded to whole degrees, never "минус ноль".
        QTest::newRow("-0.4") << -0.4 << -0.4 << "ноль градусов";
        QTest::newRow("-0.4 and 0.4") << -0.4 << 0.4 << "ноль градусов";
        QTest::newRow("-0.5") << -0.5 << -0.5 << "минус один градус";
        QTest::newRow("1.6") << 1.6 << 1.6 << "плюс два градуса";
        QTest::newRow("same once rounded") << 2.6 << 3.4 << "плюс три градуса";
        // A range: the genitive after от and до, the noun agreeing with the second number.
        QTest::newRow("-3 to 2") << -3.0 << 2.0 << "от минус трёх до плюс двух градусов";
        QTest::newRow("-1 to 1") << -1.0 << 1.0 << "от минус одного до плюс одного градуса";
        QTest::newRow("0 to 21") << 0.0 << 21.0 << "от нуля до плюс двадцати одного градуса";
        QTest::newRow("-5 to 0") << -5.0 << 0.0 << "от минус пяти до нуля градусов";
        QTest::newRow("11 to 14") << 11.0 << 14.0
                                  << "от плюс одиннадцати до плюс четырнадцати градусов";
        QTest::newRow("-21 to -11")
            << -21.0 << -11.0 << "от минус двадцати одного до минус одиннадцати градусов";
        QTest::newRow("40 to 45") << 40.0 << 45.0 << "от плюс сорока до плюс сорока пяти градусов";
        QTest::newRow("-7 to -4") << -7.0 << -4.0 << "от минус семи до минус четырёх градусов";
        QTest::newRow("8 to 18") << 8.0 << 18.0 << "от плюс восьми до плюс восемнадцати градусов";
        QTest::newRow("highest below lowest")
            << 5.0 << -3.0 << "от минус трёх до плюс пяти градусов";
        // One of the two.
        QTest::newRow("lowest only") << -3.0 << kNone << "не ниже минус трёх градусов";
        QTest::newRow("highest only") << kNone << 2.0 << "не выше плюс двух градусов";
        QTest::newRow("highest only, 1") << kNone << 1.0 << "не выше плюс одного градуса";
        QTest::newRow("lowest out of range") << -1e9 << 2.0 << "не выше плюс двух градусов";
        QTest::newRow("infinite") << -3.0 << std::numeric_limits<double>::infinity()
                                  << "не ниже минус трёх градусов";
    }

    void temperatures() {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(QString, said);
        DayForecast day = bareDay();
        day.temperatureMin = lowest;
        day.temperatureMax = highest;
        QCOMPARE(textOf(day), kSaturdayHeading + said + QLatin1Char('.'));
    }

    void dates_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("dayOfMonth");
        QTest::addColumn<QString>("heading");
        QTest::newRow("Saturday") << 2026 << 12 << 19 << "В субботу, девятнадцатого декабря";
        QTest::newRow("Tuesday") << 2026 << 12 << 22 << "Во вторник, двадцать второго декабря";
        QTest::newRow("Wednesday") << 2026 << 12 << 23 << "В среду, двадцать третьего декабря";
        QTest::newRow("Thursday, 29 February")
            << 2024 << 2 << 29 << "В четверг, двадцать девятого февраля";
        QTest::newRow("Friday, 1 January") << 2027 << 1 << 1 << "В пятницу, первого января";
        QTest::newRow("Sunday") << 2026 << 3 << 8 << "В воскресенье, восьмого марта";
        QTest::newRow("Monday") << 2026 << 5 << 11 << "В понедельник, одиннадцатого мая";
        QTest::newRow("30th") << 2026 << 6 << 30 << "Во вторник, тридцатого июня";
        QTest::newRow("31st") << 2026 << 10 << 31 << "В субботу, тридцать первого октября";
        QTest::newRow("20th") << 2026 << 4 << 20 << "В понедельник, двадцатого апреля";
        QTest::newRow("3rd") << 2026 << 7 << 3 << "В пятницу, третьего июля";
        QTest::newRow("2nd") << 2026 << 8 << 2 << "В воскресенье, второго августа";
        QTest::newRow("4th") << 2026 << 9 << 4 << "В пятницу, четвёртого сентября";
        QTest::newRow("7th") << 2026 << 11 << 7 << "В субботу, седьмого ноября";
        // A date that does not exist is left out, and the rest is still said.
        QTest::newRow("30 February") << 2026 << 2 << 30 << "";
        QTest::newRow("month 13") << 2026 << 13 << 1 << "";
        QTest::newRow("day 0") << 2026 << 12 << 0 << "";
        QTest::newRow("no date") << 0 << 0 << 0 << "";
        QTest::newRow("year 2026 + 65536") << 2026 + 65536 << 12 << 19 << "";
        QTest::newRow("year -1") << -1 << 12 << 19 << "";
    }

    void dates() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, dayOfMonth);
        QFETCH(QString, heading);
        DayForecast day = bareDay({year, month, dayOfMonth});
        day.weatherCode = 0;
        QCOMPARE(textOf(day), heading.isEmpty() ? QStringLiteral("Ясно.") : heading + ": ясно.");
    }

    void weatherCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        const std::vector<std::pair<int, const char*>> codes = {
            {0, "ясно"},
            {1, "малооблачно"},
            {2, "переменная облачность"},
            {3, "пасмурно"},
            {45, "туман"},
            {48, "туман с изморозью"},
            {51, "слабая морось"},
            {53, "морось"},
            {55, "сильная морось"},
            {56, "слабая ледяная морось"},
            {57, "сильная ледяная морось"},
            {61, "небольшой дождь"},
            {63, "дождь"},
            {65, "сильный дождь"},
            {66, "небольшой ледяной дождь"},
            {67, "сильный ледяной дождь"},
            {71, "небольшой снег"},
            {73, "снег"},
            {75, "сильный снегопад"},
            {77, "снежные зёрна"},
            {80, "кратковременный дождь"},
            {81, "ливень"},
            {82, "сильный ливень"},
            {85, "кратковременный снег"},
            {86, "снежные заряды"},
            {95, "гроза"},
            {96, "гроза с градом"},
            {99, "гроза с сильным градом"},
            // Codes Open-Meteo does not use are skipped, not guessed.
            {4, ""},
            {50, ""},
            {100, ""},
            {-1, ""},
            {INT_MAX, ""},
        };
        for (const auto& [code, said] : codes) {
            QTest::addRow("%d", code) << code << QString::fromUtf8(said);
        }
    }

    void weatherCodes() {
        QFETCH(int, code);
        QFETCH(QString, said);
        DayForecast day = bareDay();
        day.weatherCode = code;
        day.temperatureMin = -1;
        day.temperatureMax = -1;
        const QString temperature = QStringLiteral("минус один градус.");
        QCOMPARE(textOf(day),
                 kSaturdayHeading + (said.isEmpty() ? temperature : said + ", " + temperature));
    }

    void precipitation_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("sum");
        QTest::addColumn<int>("probability");
        QTest::addColumn<QString>("said");
        QTest::newRow("dry") << 3 << 0.0 << 0 << "пасмурно, без осадков";
        QTest::newRow("dry, no probability") << 3 << 0.0 << kNoValue << "пасмурно, без осадков";
        QTest::newRow("no sum, probability 0") << 3 << kNone << 0 << "пасмурно, без осадков";
        QTest::newRow("a trace") << 3 << 0.04 << kNoValue << "пасмурно, без осадков";
        QTest::newRow("dry with some probability") << 0 << 0.0 << 30 << "ясно, без осадков";
        QTest::newRow("no code, dry") << kNoValue << 0.0 << 0 << "без осадков";
        // Rain on the code but none in the sum: no "без осадков".
        QTest::newRow("rain, sum 0")
            << 61 << 0.0 << 40 << "небольшой дождь, вероятность осадков сорок процентов";
        QTest::newRow("rain, probability 0") << 61 << kNone << 0 << "небольшой дождь";
        QTest::newRow("0.2 mm") << 61 << 0.2 << kNoValue
                                << "небольшой дождь, до одного миллиметра осадков";
        QTest::newRow("1.4 mm, 1%")
            << 61 << 1.4 << 1
            << "небольшой дождь, до одного миллиметра осадков, вероятность осадков один процент";
        QTest::newRow("2 mm, 3%")
            << 61 << 2.0 << 3
            << "небольшой дождь, до двух миллиметров осадков, вероятность осадков три процента";
        QTest::newRow("4.7 mm, 70%")
            << 73 << 4.7 << 70
            << "снег, до пяти миллиметров осадков, вероятность осадков семьдесят процентов";
        QTest::newRow("11 mm, 11%") << 63 << 11.0 << 11
                                    << "дождь, до одиннадцати миллиметров осадков, "
                                       "вероятность осадков одиннадцать процентов";
        QTest::newRow("21.4 mm, 100%") << 65 << 21.4 << 100
                                       << "сильный дождь, до двадцати одного миллиметра осадков, "
                                          "вероятность осадков сто процентов";
        QTest::newRow("22 mm, 22%") << 65 << 22.0 << 22
                                    << "сильный дождь, до двадцати двух миллиметров осадков, "
                                       "вероятность осадков двадцать два процента";
        QTest::newRow("112 mm") << 82 << 112.0 << kNoValue
                                << "сильный ливень, до ста двенадцати миллиметров осадков";
        QTest::newRow("1001 mm") << 82 << 1001.0 << kNoValue
                                 << "сильный ливень, до одной тысячи одного миллиметра осадков";
        QTest::newRow("2345 mm") << 82 << 2345.0 << kNoValue
                                 << "сильный ливень, до двух тысяч трёхсот сорока пяти "
                                    "миллиметров осадков";
        // Out of range: left out.
        QTest::newRow("negative sum")
            << 61 << -2.0 << 50 << "небольшой дождь, вероятность осадков пятьдесят процентов";
        QTest::newRow("probability 150")
            << 61 << 2.0 << 150 << "небольшой дождь, до двух миллиметров осадков";
        QTest::newRow("probability -5")
            << 61 << 2.0 << -5 << "небольшой дождь, до двух миллиметров осадков";
    }

    void precipitation() {
        QFETCH(int, code);
        QFETCH(double, sum);
        QFETCH(int, probability);
        QFETCH(QString, said);
        DayForecast day = bareDay();
        day.weatherCode = given(code);
        day.precipitationSum = given(sum);
        day.precipitationProbability = given(probability);
        QCOMPARE(textOf(day), kSaturdayHeading + said + QLatin1Char('.'));
    }

    void wind_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("said");
        QTest::newRow("0") << 0 << 5.0 << "северный ветер, пять метров в секунду";
        QTest::newRow("22") << 22 << 5.0 << "северный ветер, пять метров в секунду";
        QTest::newRow("23") << 23 << 5.0 << "северо-восточный ветер, пять метров в секунду";
        QTest::newRow("45") << 45 << 1.0 << "северо-восточный ветер, один метр в секунду";
        QTest::newRow("90") << 90 << 2.0 << "восточный ветер, два метра в секунду";
        QTest::newRow("135") << 135 << 3.0 << "юго-восточный ветер, три метра в секунду";
        QTest::newRow("180") << 180 << 4.0 << "южный ветер, четыре метра в секунду";
        QTest::newRow("225") << 225 << 11.0 << "юго-западный ветер, одиннадцать метров в секунду";
        QTest::newRow("270") << 270 << 21.0 << "западный ветер, двадцать один метр в секунду";
        QTest::newRow("315") << 315 << 22.0
                             << "северо-западный ветер, двадцать два метра в секунду";
        QTest::newRow("337") << 337 << 25.0
                             << "северо-западный ветер, двадцать пять метров в секунду";
        QTest::newRow("338") << 338 << 12.0 << "северный ветер, двенадцать метров в секунду";
        QTest::newRow("360") << 360 << 5.0 << "северный ветер, пять метров в секунду";
        QTest::newRow("-90") << -90 << 5.0 << "западный ветер, пять метров в секунду";
        QTest::newRow("810") << 810 << 5.0 << "восточный ветер, пять метров в секунду";
        QTest::newRow("rounded") << 180 << 2.6 << "южный ветер, три метра в секунду";
        QTest::newRow("calm") << 180 << 0.3 << "штиль";
        QTest::newRow("no direction") << kNoValue << 3.0 << "ветер три метра в секунду";
        QTest::newRow("no speed") << 180 << kNone << "южный ветер";
        QTest::newRow("speed out of range") << 180 << 1e6 << "южный ветер";
        QTest::newRow("negative speed") << 180 << -3.0 << "южный ветер";
    }

    void wind() {
        QFETCH(int, direction);
        QFETCH(double, speed);
        QFETCH(QString, said);
        DayForecast day = bareDay();
        day.windDirection = given(direction);
        day.windSpeedMax = given(speed);
        QCOMPARE(textOf(day), kSaturdayHeading + said + QLatin1Char('.'));
    }

    // Every field in its place.
    void wholeDays() {
        QCOMPARE(textOf({fullDay({2026, 12, 19}, 3, -3.2, 1.6, 0, 10, 4.6, 350),
                         fullDay({2026, 12, 20}, 73, -5, -0.4, 4.7, 70, 1.2, 200)}),
                 "В субботу, девятнадцатого декабря: пасмурно, от минус трёх до плюс двух "
                 "градусов, без осадков, северный ветер, пять метров в секунду. "
                 "В воскресенье, двадцатого декабря: снег, от минус пяти до нуля градусов, до "
                 "пяти миллиметров осадков, вероятность осадков семьдесят процентов, южный ветер, "
                 "один метр в секунду.");
    }

    void missingFields_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("said");
        QTest::newRow("a date and nothing else")
            << 2026 << "В субботу, девятнадцатого декабря: данных о погоде нет.";
        QTest::newRow("nothing at all") << 0 << "";
    }

    // A day that holds nothing is never an empty sentence.
    void missingFields() {
        QFETCH(int, year);
        QFETCH(QString, said);
        DayForecast day = bareDay({year, 12, 19});
        day.temperatureMin = kNone;
        day.windSpeedMax = std::numeric_limits<double>::infinity();
        day.weatherCode = 1234;
        QCOMPARE(textOf(day), said);
        QCOMPARE(textOf(std::vector<DayForecast>{}), QString());
    }

    // Random days with values missing, out of range or not numbers: every sentence is whole, every
    // number a word, and nothing unknown is said.
    void anyDayReadsWell() {
        std::mt19937 random(17);
        const std::vector<double> doubles = {kNone,
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             -1e300,
                                             1e300,
                                             -0.0,
                                             -0.49,
                                             0.5,
                                             3.3,
                                             -41.7,
                                             99.6};
        const std::vector<int> ints = {kNoValue, INT_MIN + 1, -1, 0, 1, 45, 100, 101, 361, INT_MAX};
        auto pickDouble = [&] { return given(doubles[random() % doubles.size()]); };
        auto pickInt = [&] { return given(ints[random() % ints.size()]); };
        const QRegularExpression broken(
            QStringLiteral("[0-9]|nan|inf|\\.\\.|, ,|,\\.|: \\.|:,|  |^ | $|\\.[^ ]"));
        for (int round = 0; round < 500; ++round) {
            std::vector<DayForecast> days;
            const int count = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < count; ++i) {
                DayForecast day;
                day.date = random() % 5 == 0 ? weather::Date{2026, 2, 31}
                                             : weather::Date{2026, 12, 19 + i};
                day.weatherCode = random() % 2 == 0 ? pickInt() : std::optional<int>(3);
                day.temperatureMin = pickDouble();
                day.temperatureMax = pickDouble();
                day.precipitationSum = pickDouble();
                day.precipitationProbability = pickInt();
                day.windSpeedMax = pickDouble();
                day.windDirection = pickInt();
                days.push_back(day);
            }
            const QString text = textOf(days);
            QVERIFY2(!broken.match(text).hasMatch(), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("минус ноль")), qPrintable(text));
            for (const QString& said : text.split(QStringLiteral(". "), Qt::SkipEmptyParts)) {
                QVERIFY2(said.at(0).isUpper(), qPrintable(text));
            }
            QVERIFY2(text.isEmpty() || text.endsWith(QLatin1Char('.')), qPrintable(text));
        }
    }

    void runs_data() {
        QTest::addColumn<QList<DayForecast>>("days");
        QTest::addColumn<QString>("said");
        QTest::newRow("three cloudy days")
            << QList<DayForecast>{fullDay({2026, 12, 21}, 3, -3, 1, 0, 0, 3),
                                  fullDay({2026, 12, 22}, 2, -2.4, 0.4, 0, 0, 5),
                                  fullDay({2026, 12, 23}, 3, -1, -1, 0, 0, 4)}
            << "С понедельника, двадцать первого, по среду, двадцать третьего декабря: облачно, от "
               "минус трёх до плюс одного градуса, без осадков, восточный ветер, до пяти метров в "
               "секунду.";
        QTest::newRow("the same weather every day")
            << QList<DayForecast>{fullDay({2026, 12, 22}, 0, -10, -5),
                                  fullDay({2026, 12, 23}, 0, -9, -4),
                                  fullDay({2026, 12, 24}, 0, -11, -6)}
            << "Со вторника, двадцать второго, по четверг, двадцать четвёртого декабря: ясно, от "
               "минус одиннадцати до минус четырёх градусов, без осадков, восточный ветер, до трёх "
               "метров в секунду.";
        QTest::newRow("from Wednesday")
            << QList<DayForecast>{fullDay({2026, 12, 23}, 0, 1, 5),
                                  fullDay({2026, 12, 24}, 1, 1, 5),
                                  fullDay({2026, 12, 25}, 0, 1, 5)}
            << "Со среды, двадцать третьего, по пятницу, двадцать пятого декабря: малооблачно, от "
               "плюс одного до плюс пяти градусов, без осадков, восточный ветер, до трёх метров в "
               "секунду.";
        QTest::newRow("over the new year")
            << QList<DayForecast>{fullDay({2026, 12, 31}, 73, -8, -3, 2, 60, 6, 0),
                                  fullDay({2027, 1, 1}, 71, -7, -4, 0.4, 40, 4, 10),
                                  fullDay({2027, 1, 2}, 85, -9, -5, 5.2, 80, 2, 350)}
            << "С четверга, тридцать первого декабря, по субботу, второго января: временами снег, "
               "от минус девяти до минус трёх градусов, до пяти миллиметров осадков в сутки, "
               "вероятность осадков до восьмидесяти процентов, северный ветер, до шести метров в "
               "секунду.";
        QTest::newRow("two days")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 61, 2, 5, 1, 50, 3, 180),
                                  fullDay({2026, 12, 20}, 63, 3, 6, 3, 90, 4, 270)}
            << "В субботу и воскресенье, девятнадцатого и двадцатого декабря: временами дождь, от "
               "плюс двух до плюс шести градусов, до трёх миллиметров осадков в сутки, "
               "вероятность осадков до девяноста процентов, ветер переменных направлений, до "
               "четырёх метров в секунду.";
        QTest::newRow("neighbouring directions")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 3, 0, 2, 0, 0, 3, 340),
                                  fullDay({2026, 12, 20}, 3, 0, 2, 0, 0, 4, 300),
                                  fullDay({2026, 12, 21}, 3, 0, 2, 0, 0, 5, 10)}
            << "С субботы, девятнадцатого, по понедельник, двадцать первого декабря: пасмурно, от "
               "нуля до плюс двух градусов, без осадков, северный и северо-западный ветер, до пяти "
               "метров в секунду.";
        QTest::newRow("calm every day")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 0, 0, 2, 0, 0, 0.2, 90),
                                  fullDay({2026, 12, 20}, 0, 0, 2, 0, 0, 0.4, 270)}
            << "В субботу и воскресенье, девятнадцатого и двадцатого декабря: ясно, от нуля до "
               "плюс "
               "двух градусов, без осадков, штиль.";
        QTest::newRow("two days over a month's end")
            << QList<DayForecast>{fullDay({2026, 11, 30}, 45, 0, 2),
                                  fullDay({2026, 12, 1}, 48, 0, 2)}
            << "В понедельник и вторник, тридцатого ноября и первого декабря: туман, от нуля до "
               "плюс двух градусов, без осадков, восточный ветер, до трёх метров в секунду.";
        QTest::newRow("no direction on one day")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 3, 0, 2),
                                  [] {
                                      DayForecast day = fullDay({2026, 12, 20}, 3, 0, 2);
                                      day.windDirection.reset();
                                      return day;
                                  }()}
            << "В субботу и воскресенье, девятнадцатого и двадцатого декабря: пасмурно, от нуля "
               "до плюс двух градусов, без осадков, ветер до трёх метров в секунду.";
        QTest::newRow("different kinds of weather: day by day")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 3, 0, 2),
                                  fullDay({2026, 12, 20}, 61, 0, 2)}
            << "В субботу, девятнадцатого декабря: пасмурно, от нуля до плюс двух градусов, без "
               "осадков, восточный ветер, три метра в секунду. В воскресенье, двадцатого "
               "декабря: небольшой дождь, от нуля до плюс двух градусов, восточный ветер, три "
               "метра в секунду.";
        QTest::newRow("temperatures apart: day by day")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 3, 0, 2),
                                  fullDay({2026, 12, 20}, 3, 0, 6)}
            << "В субботу, девятнадцатого декабря: пасмурно, от нуля до плюс двух градусов, без "
               "осадков, восточный ветер, три метра в секунду. В воскресенье, двадцатого "
               "декабря: пасмурно, от нуля до плюс шести градусов, без осадков, восточный "
               "ветер, три метра в секунду.";
        QTest::newRow("a gap between the dates: day by day")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 0, 0, 0),
                                  fullDay({2026, 12, 21}, 0, 0, 0)}
            << "В субботу, девятнадцатого декабря: ясно, ноль градусов, без осадков, восточный "
               "ветер, три метра в секунду. В понедельник, двадцать первого декабря: ясно, ноль "
               "градусов, без осадков, восточный ветер, три метра в секунду.";
        QTest::newRow("a run, then a different day")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 0, 0, 0),
                                  fullDay({2026, 12, 20}, 0, 1, 1),
                                  fullDay({2026, 12, 21}, 95, 0, 0, 10, 90, 12, 180)}
            << "В субботу и воскресенье, девятнадцатого и двадцатого декабря: ясно, от нуля до "
               "плюс одного градуса, без осадков, восточный ветер, до трёх метров в секунду. В "
               "понедельник, двадцать первого декабря: гроза, ноль градусов, до десяти "
               "миллиметров осадков, вероятность осадков девяносто процентов, южный ветер, "
               "двенадцать метров в секунду.";
        QTest::newRow("a day without a code: day by day")
            << QList<DayForecast>{fullDay({2026, 12, 19}, 0, 0, 0),
                                  fullDay({2026, 12, 20}, 4, 0, 0)}
            << "В субботу, девятнадцатого декабря: ясно, ноль градусов, без осадков, восточный "
               "ветер, три метра в секунду. В воскресенье, двадцатого декабря: ноль градусов, без "
               "осадков, восточный ветер, три метра в секунду.";
    }

    void runs() {
        QFETCH(QList<DayForecast>, days);
        QFETCH(QString, said);
        QCOMPARE(textOf(std::vector<DayForecast>(days.begin(), days.end())), said);
    }

    void staleNotices_data() {
        QTest::addColumn<qint64>("fetchedAt");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("said");
        const qint64 twoPm = 1797688800;  // 19 December 2026, 14:00 UTC
        const qint64 kHour = 3600;
        const QString after = QStringLiteral(". Обновить его не удалось.");
        QTest::newRow("14:00") << twoPm << 0
                               << "Прогноз от девятнадцатого декабря, четырнадцати часов" + after;
        QTest::newRow("17:30 at UTC+3")
            << twoPm + 1800 << 3 * 3600
            << "Прогноз от девятнадцатого декабря, семнадцати часов тридцати минут" + after;
        QTest::newRow("21:01")
            << twoPm + 7 * kHour + 60 << 0
            << "Прогноз от девятнадцатого декабря, двадцати одного часа одной минуты" + after;
        QTest::newRow("past midnight at UTC+10")
            << twoPm << 10 * 3600 << "Прогноз от двадцатого декабря, нуля часов" + after;
        QTest::newRow("01:22 at UTC-12:38")
            << twoPm << -(12 * 3600 + 38 * 60)
            << "Прогноз от девятнадцатого декабря, одного часа двадцати двух минут" + after;
        QTest::newRow("02:02") << twoPm + 12 * kHour + 120 << 0
                               << "Прогноз от двадцатого декабря, двух часов двух минут" + after;
        QTest::newRow("new year") << qint64{1798761600} << 0
                                  << "Прогноз от первого января, нуля часов" + after;
        QTest::newRow("before the epoch") << qint64{-1} << 0 << "Этот прогноз не удалось обновить.";
        QTest::newRow("far future")
            << std::numeric_limits<qint64>::max() << 0 << "Этот прогноз не удалось обновить.";
        QTest::newRow("offset out of range")
            << twoPm << 100000 << "Этот прогноз не удалось обновить.";
    }

    void staleNotices() {
        QFETCH(qint64, fetchedAt);
        QFETCH(int, offset);
        QFETCH(QString, said);
        QCOMPARE(QString::fromStdString(voice::staleNotice(fetchedAt, offset)), said);
    }

    // Each failure says what failed in a sentence of its own, and none is mistaken for another.
    void failureTexts() {
        const QList<voice::Failure> failures = {
            voice::Failure::NoConnection, voice::Failure::TimedOut, voice::Failure::ServiceError,
            voice::Failure::BadAnswer,    voice::Failure::NoDays,   voice::Failure::TooManyPlaces};
        QSet<QString> texts;
        for (const voice::Failure failure : failures) {
            const QString text = QString::fromStdString(voice::failureText(failure));
            QVERIFY(text.endsWith(QLatin1Char('.')));
            QVERIFY(text.at(0).isUpper());
            QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[0-9A-Za-z]"))));
            texts.insert(text);
        }
        QCOMPARE(texts.size(), failures.size());
        QCOMPARE(QString::fromStdString(voice::failureText(voice::Failure::NoConnection)),
                 "Не удалось связаться со службой погоды. Проверьте подключение к интернету.");
    }
};

QTEST_GUILESS_MAIN(TestForecastText)
#include "test_forecast_text.moc"
