// SPDX-License-Identifier: GPL-3.0-or-later
// The forecast's Russian: a table of weather cases, a row per rule, with phrases that must and
// must not be said; whole texts of a day, of runs, of today with the weather now, of stormy days;
// the words of temperatures, dates and the weather now; any forecast's text well formed.
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "voice/forecast_text.h"

Q_DECLARE_METATYPE(weather::DayForecast)

namespace {

using weather::DayForecast;
using weather::HalfDay;

constexpr weather::LocalTime kHour = 3600;
// Saturday, the 19th of December 2026.
constexpr weather::Date kSaturday = {2026, 12, 19};

weather::Date after(int days) {
    return weather::dayAfter(kSaturday, days);
}

// Twelve hours, overcast and dry, 3 m/s from the north.
HalfDay half(double lowest, double highest, weather::LocalTime from) {
    HalfDay h;
    h.from = from;
    h.hours = 12;
    h.lowest = lowest;
    h.highest = highest;
    h.cloudiness = 3;
    h.rain = 0;
    h.snow = 0;
    h.wind = weather::windOf(3, 0);
    return h;
}

// An ordinary day, days after Saturday: overcast and dry, 3 m/s from the north, the night's
// lowest -6, the day's highest -2.
DayForecast day(int days = 0) {
    DayForecast forecast;
    forecast.date = after(days);
    const weather::LocalTime midnight = weather::midnightOf(forecast.date);
    forecast.night = half(-6, -5, midnight - 3 * kHour);
    forecast.day = half(-3, -2, midnight + 9 * kHour);
    return forecast;
}

DayForecast with(DayForecast forecast, const std::function<void(DayForecast&)>& change) {
    change(forecast);
    return forecast;
}

// The wind of some hours: speed and direction each.
weather::Wind winds(std::initializer_list<std::pair<double, int>> hours, double gusts = 0) {
    weather::Wind wind;
    for (const auto& [speed, direction] : hours) {
        wind = weather::joined(wind, weather::windOf(speed, direction));
    }
    if (gusts > 0) {
        wind.gusts = gusts;
    }
    return wind;
}

// Night and day alike in wind.
void blowing(DayForecast& forecast, const weather::Wind& wind) {
    forecast.night.wind = wind;
    forecast.day.wind = wind;
}

QString textOf(const QList<DayForecast>& days, const voice::Telling& telling = {}) {
    return QString::fromStdString(
        voice::forecastText(std::vector<DayForecast>(days.begin(), days.end()), telling));
}

voice::Telling fromToday() {
    voice::Telling telling;
    telling.today = kSaturday;
    return telling;
}

const QString kOrdinary = QStringLiteral(
    "В субботу, девятнадцатого декабря. Облачно, без осадков. Ветер северный, три "
    "метра в секунду. Ночью минус шесть, днём минус два.");

}  // namespace

class TestForecastText final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void ordinaryDay() { QCOMPARE(textOf({day()}), kOrdinary); }

    // One row per rule: what must be said, and what must not.
    void rules_data() {
        QTest::addColumn<QList<DayForecast>>("days");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        const auto rain = [](double night, double daytime) {
            return [=](DayForecast& d) {
                d.night.rain = night;
                d.day.rain = daytime;
            };
        };
        const auto snow = [](double daytime) {
            return [=](DayForecast& d) { d.day.snow = daytime; };
        };

        // Dangerous weather first, in a sentence of its own, and never summarised away.
        QTest::newRow("freezing rain after rain")
            << QList<DayForecast>{with(day(), rain(0, 4)), with(day(1),
                                                                [](DayForecast& d) {
                                                                    d.day.rain = 4;
                                                                    d.day.freezingRain = true;
                                                                })}
            << false << QStringList{"В воскресенье гололёд.", "днём ледяной дождь"}
            << QStringList{"временами дождь"};
        QTest::newRow("heavy snow then snow showers")
            << QList<DayForecast>{with(day(), snow(8)), with(day(1), snow(1.5))} << false
            << QStringList{"В субботу сильный снег.", "днём сильный снег",
                           "В воскресенье, двадцатого. Облачно, днём снег"}
            << QStringList{"временами снег"};
        QTest::newRow("a thunderstorm, then one with hail")
            << QList<DayForecast>{with(day(), [](DayForecast& d) { d.day.thunder = true; }),
                                  with(day(1),
                                       [](DayForecast& d) {
                                           d.day.thunder = true;
                                           d.day.hail = true;
                                       })}
            << false << QStringList{"В субботу гроза.", "В воскресенье гроза с градом."}
            << QStringList{"грозы"};
        QTest::newRow("gusts of 30 m/s")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{12, 270}, {18, 270}}, 30));
                                       })}
            << false
            << QStringList{"В субботу очень сильный ветер, порывы до тридцати метров в секунду.",
                           "Ветер западный, тринадцать-восемнадцать метров в секунду."}
            << QStringList{};
        QTest::newRow("strong wind from 15 m/s")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{8, 90}}, 15));
                                       })}
            << false << QStringList{"сильный ветер, порывы до пятнадцати метров в секунду"}
            << QStringList{"очень сильный"};
        QTest::newRow("gusts of 14 m/s: no warning")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{8, 90}}, 14));
                                       })}
            << false
            << QStringList{"Ветер восточный, восемь метров в секунду, порывы до четырнадцати."}
            << QStringList{"сильный ветер"};
        QTest::newRow("a hurricane from 33 m/s")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{34, 180}}));
                                       })}
            << false
            << QStringList{"В субботу ураганный ветер, до тридцати четырёх метров в секунду."}
            << QStringList{};
        QTest::newRow("heavy rain from 15 mm in 12 hours")
            << QList<DayForecast>{with(day(), rain(0, 15))} << false
            << QStringList{"В субботу сильный дождь.", "днём сильный дождь"}
            << QStringList{"очень"};
        QTest::newRow("very heavy rain from 50 mm")
            << QList<DayForecast>{with(day(), rain(50, 0))} << false
            << QStringList{"В субботу очень сильный дождь.", "ночью очень сильный дождь"}
            << QStringList{};
        QTest::newRow("14 mm is plain rain")
            << QList<DayForecast>{with(day(), rain(0, 14))} << false << QStringList{"днём дождь."}
            << QStringList{"сильный", "гроза"};
        QTest::newRow("heavy snow from 6 mm, very heavy from 20")
            << QList<DayForecast>{with(day(), snow(6)), with(day(1), snow(20))} << false
            << QStringList{"В субботу сильный снег.", "В воскресенье очень сильный снег."}
            << QStringList{};
        QTest::newRow("severe cold and heat")
            << QList<DayForecast>{with(day(), [](DayForecast& d) { d.night.lowest = -30.4; }),
                                  with(day(1), [](DayForecast& d) { d.day.highest = 35; })}
            << false
            << QStringList{"В субботу сильный мороз, до минус тридцати.",
                           "В воскресенье сильная жара, до плюс тридцати пяти."}
            << QStringList{};
        QTest::newRow("one warning for two days")
            << QList<DayForecast>{with(day(3), [](DayForecast& d) { d.day.thunder = true; }),
                                  with(day(4), [](DayForecast& d) { d.night.thunder = true; })}
            << false << QStringList{"Во вторник и в среду гроза."} << QStringList{};
        QTest::newRow("a long warning in two sentences")
            << QList<DayForecast>{with(day(2), [](DayForecast& d) { blowing(d, winds({{9, 0}}, 27)); }),
                                  with(day(3), [](DayForecast& d) { blowing(d, winds({{9, 0}}, 26)); }),
                                  with(day(4), [](DayForecast& d) { blowing(d, winds({{9, 0}}, 25)); })}
            << false
            << QStringList{"В понедельник, во вторник и в среду очень сильный ветер. Порывы до "
                           "двадцати семи метров в секунду."}
            << QStringList{};
        QTest::newRow("warnings before the days")
            << QList<DayForecast>{day(), with(day(1),
                                              [](DayForecast& d) { d.day.freezingDrizzle = true; })}
            << false << QStringList{"В воскресенье гололёд. В субботу, девятнадцатого декабря."}
            << QStringList{};
        // Alike days are told as one, by their heaviest.
        QTest::newRow("a run names its heaviest")
            << QList<DayForecast>{with(day(), rain(0, 1)), with(day(1), rain(0, 5))} << false
            << QStringList{"В субботу и в воскресенье, девятнадцатого и двадцатого декабря. "
                           "Облачно, днём дождь."}
            << QStringList{"небольшой"};

        // Today and tomorrow by name.
        QTest::newRow("today and tomorrow") << QList<DayForecast>{day(), day(1)} << true
                                            << QStringList{"Сегодня облачно", "Завтра облачно"}
                                            << QStringList{"В субботу", "В воскресенье", "декабря"};
        QTest::newRow("tomorrow's warning")
            << QList<DayForecast>{day(), with(day(1), [](DayForecast& d) { d.day.hail = true; })}
            << true << QStringList{"Завтра гроза с градом."} << QStringList{};
        QTest::newRow("what is left of today")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.night.hours = 0;
                                           d.day.from += 9 * kHour;
                                       })}
            << true << QStringList{"Сегодня вечером облачно", "Вечером минус два."}
            << QStringList{"ночью", "Ночью"};

        // Night and day, not a day's minimum and maximum.
        QTest::newRow("night and day") << QList<DayForecast>{day()} << false
                                       << QStringList{"Ночью минус шесть, днём минус два."}
                                       << QStringList{"от минус шести до минус двух", "градус"};
        QTest::newRow("zero is about zero")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.night.lowest = -0.4;
                                           d.day.highest = 0.3;
                                       })}
            << false << QStringList{"Ночью около нуля, днём около нуля."} << QStringList{"ноль"};

        // Plain amounts by the half day, and probability only from 30 %.
        QTest::newRow("0.1 mm is nothing worth saying")
            << QList<DayForecast>{with(day(), rain(0, 0.1))} << false
            << QStringList{". Облачно, без существенных осадков."}
            << QStringList{"миллиметр", "дождь", "ночью", "днём без"};
        QTest::newRow("rain from 0.3 mm, snow from 0.2 mm")
            << QList<DayForecast>{with(day(), rain(0, 0.3)), with(day(1), snow(0.2))} << false
            << QStringList{"Облачно, днём небольшой дождь", "Облачно, днём небольшой снег"}
            << QStringList{"существенных"};
        QTest::newRow("snow under 0.2 mm")
            << QList<DayForecast>{with(day(), snow(0.15))} << false
            << QStringList{". Облачно, без существенных осадков."} << QStringList{"снег"};
        QTest::newRow("rain from 3 mm, snow from 1 mm")
            << QList<DayForecast>{with(day(), rain(0, 3)), with(day(1), snow(1))} << false
            << QStringList{"днём дождь", "днём снег"} << QStringList{"небольшой"};
        QTest::newRow("rain and snow")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.day.rain = 1;
                                           d.day.snow = 0.5;
                                       })}
            << false << QStringList{"днём небольшой дождь со снегом"} << QStringList{};
        QTest::newRow("short-lived")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.day.rain = 2;
                                           d.day.wetHours = 2;
                                       })}
            << false << QStringList{"днём кратковременный дождь"} << QStringList{"небольшой"};
        QTest::newRow("possible rain")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.day.rain = 1;
                                           d.day.probability = 40;
                                       })}
            << false << QStringList{"днём возможен небольшой дождь"} << QStringList{"процент"};
        QTest::newRow("a chance of snow, little of it")
            << QList<DayForecast>{with(day(), [](DayForecast& d) { d.day.probability = 70; }),
                                  with(day(2), [](DayForecast& d) { d.day.probability = 30; })}
            << false
            << QStringList{"днём вероятность снега семьдесят процентов",
                           "днём возможен небольшой снег"}
            << QStringList{};
        QTest::newRow("no figure under 30 %, none after a named precipitation")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.day.rain = 1;
                                           d.day.thunder = true;
                                           d.day.probability = 1;
                                           d.night.probability = 29;
                                       })}
            << false << QStringList{"днём небольшой дождь, гроза"}
            << QStringList{"процент", "вероятность", "возможен"};
        QTest::newRow("dry at zero, and by the code")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) { d.day.precipitationCode = true; })}
            << false << QStringList{". Облачно, без существенных осадков."}
            << QStringList{"без осадков"};
        QTest::newRow("no amounts: nothing said of them")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.night.rain.reset();
                                           d.day.rain.reset();
                                       })}
            << false << QStringList{". Облачно. Ветер"} << QStringList{"осадков"};

        // Wind from the mean of the hours' directions.
        QTest::newRow("200° and 250°: south-west")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{5, 200}, {5, 250}}));
                                       })}
            << false << QStringList{"Ветер юго-западный, пять метров в секунду."}
            << QStringList{"переменн"};
        QTest::newRow("a spread wind: changeable")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{2, 0}, {5, 180}, {4, 90}, {4, 270}}));
                                       })}
            << false << QStringList{"Ветер переменный, два-пять метров в секунду."}
            << QStringList{};
        QTest::newRow("light wind")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{1.4, 90}, {0.2, 180}}));
                                       })}
            << false << QStringList{"Слабый ветер."} << QStringList{"метр"};
        QTest::newRow("no wind") << QList<DayForecast>{with(day(),
                                                            [](DayForecast& d) {
                                                                blowing(d, winds({{0.4, 90}}));
                                                            })}
                                 << false << QStringList{"Безветренно."} << QStringList{"штиль"};
        QTest::newRow("speeds at most 5 m/s apart, from a calm")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           d.night.wind = winds({{0, 90}, {2, 90}});
                                           d.day.wind = winds({{12, 90}});
                                       }),
                                  with(day(1),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{0.4, 90}, {4, 90}}));
                                       })}
            << false
            << QStringList{"Ветер восточный, семь-двенадцать метров в секунду.",
                           "Ветер восточный, до четырёх метров в секунду."}
            << QStringList{};

        // Headings repeat their preposition.
        QTest::newRow("two alike days")
            << QList<DayForecast>{day(3), day(4)} << false
            << QStringList{"Во вторник и в среду, двадцать второго и двадцать третьего декабря."}
            << QStringList{};
        QTest::newRow("the month said once")
            << QList<DayForecast>{with(day(), rain(0, 1)), day(1)} << false
            << QStringList{"В воскресенье, двадцатого. Облачно"} << QStringList{};
    }
    void rules() {
        QFETCH(QList<DayForecast>, days);
        QFETCH(bool, named);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        const QString text = textOf(days, named ? fromToday() : voice::Telling());
        for (const QString& phrase : said) {
            QVERIFY2(text.contains(phrase), qPrintable(phrase + "\n  not in: " + text));
        }
        for (const QString& phrase : unsaid) {
            QVERIFY2(!text.contains(phrase), qPrintable(phrase + "\n  said in: " + text));
        }
        for (const QString& sentence : text.split(QStringLiteral(". "))) {
            QVERIFY2(sentence.split(u' ').size() <= 15, qPrintable(sentence));
        }
    }

    // Today from the afternoon on, after the weather now; tomorrow's rain in the evening.
    void todayWholeText() {
        voice::Telling telling = fromToday();
        telling.current = weather::CurrentWeather{weather::midnightOf(kSaturday) + 15 * kHour, 71,
                                                  -5.2, 3.1, 350};
        DayForecast today = day();
        today.night.hours = 0;
        today.day.from += 6 * kHour;
        today.day.hours = 6;
        today.day.snow = 0.5;
        const DayForecast tomorrow = with(day(1), [](DayForecast& d) {
            d.night.cloudiness = 1;
            d.day.rain = 1.2;
            d.day.highest = 1;
            d.day.wind = winds({{3, 45}, {5, 45}});
        });
        QCOMPARE(textOf({today, tomorrow}, telling),
                 "Сейчас минус пять, небольшой снег, ветер северный, три метра в секунду. "
                 "Сегодня днём облачно, небольшой снег. Ветер северный, три метра в секунду. "
                 "Днём минус два. "
                 "Завтра ночью малооблачно, днём облачно, небольшой дождь. "
                 "Ветер северо-восточный, три-пять метров в секунду. "
                 "Ночью минус шесть, днём плюс один.");
    }

    // A stormy run: the warnings first, each once, then day by day.
    void stormyWholeText() {
        const QList<DayForecast> days = {
            with(day(2),
                 [](DayForecast& d) {
                     d.night.cloudiness = 2;
                     d.night.lowest = 8;
                     d.day.highest = 14;
                     d.day.rain = 22;
                     d.day.thunder = true;
                     d.day.wind = winds({{9, 200}, {14, 220}}, 24);
                     d.night.wind = winds({{6, 180}});
                 }),
            with(day(3),
                 [](DayForecast& d) {
                     d.night.lowest = 6;
                     d.night.rain = 6;
                     d.night.thunder = true;
                     d.night.hail = true;
                     d.day.highest = 9;
                     d.day.rain = 2;
                     blowing(d, winds({{11, 250}, {16, 270}}, 27));
                 }),
            with(day(4),
                 [](DayForecast& d) {
                     d.night.lowest = 2;
                     d.day.highest = 5;
                     d.night.rain = 0.5;
                     d.day.cloudiness = 2;
                     blowing(d, winds({{5, 300}, {8, 320}}, 13));
                 }),
        };
        QCOMPARE(textOf(days),
                 "В понедельник гроза. В понедельник сильный дождь. "
                 "В понедельник сильный ветер, порывы до двадцати четырёх метров в секунду. "
                 "Во вторник гроза с градом. "
                 "Во вторник очень сильный ветер, порывы до двадцати семи метров в секунду. "
                 "В понедельник, двадцать первого декабря. Ночью переменная облачность, днём "
                 "облачно, сильный дождь, гроза. "
                 "Ветер юго-западный, девять-четырнадцать метров в секунду. "
                 "Ночью плюс восемь, днём плюс четырнадцать. "
                 "Во вторник, двадцать второго. Облачно, ночью дождь, гроза с градом, днём "
                 "небольшой дождь. Ветер западный, одиннадцать-шестнадцать метров в секунду. "
                 "Ночью плюс шесть, днём плюс девять. "
                 "В среду, двадцать третьего. Ночью облачно, небольшой дождь, днём переменная "
                 "облачность. Ветер северо-западный, пять-восемь метров в секунду, порывы до "
                 "тринадцати. "
                 "Ночью плюс два, днём плюс пять.");
    }

    void runs_data() {
        QTest::addColumn<QList<DayForecast>>("days");
        QTest::addColumn<QString>("said");
        QTest::newRow("three alike days") << QList<DayForecast>{day(2),
                                                                with(day(3),
                                                                     [](DayForecast& d) {
                                                                         d.night.lowest = -8;
                                                                         d.day.highest = -1;
                                                                     }),
                                                                day(4)}
                                          << "С понедельника, двадцать первого, по среду, двадцать "
                                             "третьего декабря. Облачно, без "
                                             "осадков. Ветер северный, три метра в секунду. Ночью "
                                             "от минус восьми до минус шести, "
                                             "днём от минус двух до минус одного.";
        QTest::newRow("from Wednesday")
            << QList<DayForecast>{day(4), day(5), day(6)}
            << "Со среды, двадцать третьего, по пятницу, двадцать пятого декабря. Облачно, без "
               "осадков. Ветер северный, три метра в секунду. Ночью минус шесть, днём минус два.";
        QTest::newRow("over the new year")
            << QList<DayForecast>{day(12), day(13), day(14)}
            << "С четверга, тридцать первого декабря, по субботу, второго января. Облачно, без "
               "осадков. Ветер северный, три метра в секунду. Ночью минус шесть, днём минус два.";
        // Its heading and what follows would be more than 15 words: two sentences.
        QTest::newRow("two days over a month's end")
            << QList<DayForecast>{with(day(-19), [](DayForecast& d) { d.day.cloudiness = 0.2; }),
                                  with(day(-18), [](DayForecast& d) { d.day.cloudiness = 1; })}
            << "В понедельник и во вторник, тридцатого ноября и первого декабря. Ночью облачно, "
               "днём малооблачно, без осадков. Ветер северный, три метра в секунду. Ночью минус "
               "шесть, днём минус два.";
        QTest::newRow("winds of the days together")
            << QList<DayForecast>{with(day(),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{4, 200}}));
                                       }),
                                  with(day(1),
                                       [](DayForecast& d) {
                                           blowing(d, winds({{6, 250}}));
                                       })}
            << "В субботу и в воскресенье, девятнадцатого и двадцатого декабря. Облачно, без "
               "осадков. Ветер юго-западный, четыре-шесть метров в секунду. Ночью минус шесть, "
               "днём "
               "минус два.";
        QTest::newRow("rain, then snow: day by day")
            << QList<DayForecast>{with(day(), [](DayForecast& d) { d.day.rain = 1; }),
                                  with(day(1), [](DayForecast& d) { d.day.snow = 0.5; })}
            << "В субботу, девятнадцатого декабря. Облачно, днём небольшой дождь. Ветер северный, "
               "три метра в секунду. Ночью минус шесть, днём минус два. В воскресенье, двадцатого. "
               "Облачно, днём небольшой снег. Ветер северный, три метра в секунду. Ночью минус "
               "шесть, днём минус два.";
        QTest::newRow("temperatures apart: day by day")
            << QList<DayForecast>{day(), with(day(1), [](DayForecast& d) { d.day.highest = 3; })}
            << kOrdinary +
                   " В воскресенье, двадцатого. Облачно, без осадков. Ветер северный, три метра в "
                   "секунду. Ночью минус шесть, днём плюс три.";
        QTest::newRow("a gap between the dates: day by day")
            << QList<DayForecast>{day(), day(2)}
            << kOrdinary +
                   " В понедельник, двадцать первого. Облачно, без осадков. Ветер северный, три "
                   "метра в секунду. Ночью минус шесть, днём минус два.";
        QTest::newRow("a day without its night: day by day")
            << QList<DayForecast>{with(day(), [](DayForecast& d) { d.night.hours = 0; }), day(1)}
            << "В субботу, девятнадцатого декабря. Днём облачно, без осадков. Ветер северный, три "
               "метра в секунду. Днём минус два. В воскресенье, двадцатого. Облачно, без осадков. "
               "Ветер северный, три метра в секунду. Ночью минус шесть, днём минус два.";
    }
    void runs() {
        QFETCH(QList<DayForecast>, days);
        QFETCH(QString, said);
        QCOMPARE(textOf(days), said);
    }

    // One temperature of a day, in whole degrees.
    void temperatures_data() {
        QTest::addColumn<double>("highest");
        QTest::addColumn<QString>("said");
        QTest::newRow("1") << 1.0 << "плюс один";
        QTest::newRow("2") << 2.0 << "плюс два";
        QTest::newRow("5") << 5.0 << "плюс пять";
        QTest::newRow("11") << 11.0 << "плюс одиннадцать";
        QTest::newRow("21") << 21.0 << "плюс двадцать один";
        QTest::newRow("34") << 34.0 << "плюс тридцать четыре";
        QTest::newRow("0") << 0.0 << "около нуля";
        QTest::newRow("-0.4") << -0.4 << "около нуля";
        QTest::newRow("-0.5") << -0.5 << "минус один";
        QTest::newRow("1.6") << 1.6 << "плюс два";
        QTest::newRow("-23") << -23.0 << "минус двадцать три";
        QTest::newRow("-41") << -41.7 << "минус сорок два";
    }
    void temperatures() {
        QFETCH(double, highest);
        QFETCH(QString, said);
        DayForecast forecast = day();
        forecast.night = {};
        forecast.day = {};
        forecast.day.hours = 1;
        forecast.day.from = weather::midnightOf(kSaturday) + 9 * kHour;
        forecast.day.highest = highest;
        QCOMPARE(textOf({forecast}), "В субботу, девятнадцатого декабря. Днём " + said + '.');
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
        QTest::newRow("4th") << 2026 << 9 << 4 << "В пятницу, четвёртого сентября";
        // A date that does not exist is left out, and the rest is still said.
        QTest::newRow("30 February") << 2026 << 2 << 30 << "";
        QTest::newRow("month 13") << 2026 << 13 << 1 << "";
        QTest::newRow("day 0") << 2026 << 12 << 0 << "";
        QTest::newRow("no date") << 0 << 0 << 0 << "";
        QTest::newRow("year 2026 + 65536") << 2026 + 65536 << 12 << 19 << "";
    }
    void dates() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, dayOfMonth);
        QFETCH(QString, heading);
        DayForecast forecast = day();
        forecast.date = {year, month, dayOfMonth};
        const QString rest = QStringLiteral(
            "Облачно, без осадков. Ветер северный, три метра в секунду. Ночью минус шесть, днём "
            "минус два.");
        QCOMPARE(textOf({forecast}), heading.isEmpty() ? rest : heading + ". " + rest);
    }

    // The weather now by its code, temperature and wind.
    void now_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("wind");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("said");
        QTest::newRow("snow") << 71 << -5.2 << 3.1 << 350
                              << "Сейчас минус пять, небольшой снег, ветер северный, три метра в "
                                 "секунду.";
        QTest::newRow("calm") << 0 << 0.2 << 0.3 << 90 << "Сейчас около нуля, ясно, безветренно.";
        QTest::newRow("light wind")
            << 3 << 12.0 << 1.4 << 90 << "Сейчас плюс двенадцать, пасмурно, слабый ветер.";
        QTest::newRow("no direction")
            << 45 << 1.0 << 4.0 << -1 << "Сейчас плюс один, туман, ветер четыре метра в секунду.";
        QTest::newRow("no temperature, an odd code")
            << 4 << std::nan("") << 2.0 << 225 << "Сейчас ветер юго-западный, два метра в секунду.";
        const std::vector<std::pair<int, const char*>> codes = {
            {1, "малооблачно"},
            {2, "переменная облачность"},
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
        };
        for (const auto& [code, words] : codes) {
            QTest::addRow("%d", code) << code << -1.0 << 2.0 << 0
                                      << QStringLiteral(
                                             "Сейчас минус один, %1, ветер северный, два "
                                             "метра в секунду.")
                                             .arg(QString::fromUtf8(words));
        }
    }
    void now() {
        QFETCH(int, code);
        QFETCH(double, temperature);
        QFETCH(double, wind);
        QFETCH(int, direction);
        QFETCH(QString, said);
        voice::Telling telling = fromToday();
        weather::CurrentWeather current;
        current.weatherCode = code;
        if (!std::isnan(temperature)) {
            current.temperature = temperature;
        }
        current.windSpeed = wind;
        if (direction >= 0) {
            current.windDirection = direction;
        }
        telling.current = current;
        const QString text = textOf({day()}, telling);
        QVERIFY2(text.startsWith(said + " Сегодня облачно"), qPrintable(text));
    }

    // A day that holds nothing is never an empty sentence; no days say nothing.
    void missingFields() {
        DayForecast forecast;
        forecast.date = kSaturday;
        forecast.day.hours = 3;
        QCOMPARE(textOf({forecast}), QStringLiteral("В субботу, девятнадцатого декабря. Данных о "
                                                    "погоде нет."));
        QCOMPARE(textOf({forecast}, fromToday()), QStringLiteral("Сегодня данных о погоде нет."));
        forecast.date = {};
        QCOMPARE(textOf({forecast}), QString());
        QCOMPARE(textOf({}), QString());
    }

    // Random hours with values missing, out of range or not numbers, read into days: every
    // sentence is whole, every number a word, every «ё» written, and nothing unknown is said.
    void anyForecastReadsWell() {
        std::mt19937 random(17);
        const std::vector<double> doubles = {std::nan(""), -0.0,  -0.49, 0.05, 0.5, 3.3,
                                             17,           -41.7, 99.6,  36,   -31, 0.25};
        const std::vector<int> ints = {INT_MIN, -1, 0, 1, 45, 100, 101, 361, INT_MAX};
        const std::vector<int> codes = {0,  1,  2,  3,  45, 48, 51, 56, 61, 65,
                                        66, 71, 75, 80, 85, 95, 96, 99, 4,  100};
        auto pickDouble = [&]() -> std::optional<double> {
            const double value = doubles[random() % doubles.size()];
            return std::isnan(value) ? std::nullopt : std::optional<double>(value);
        };
        auto pickInt = [&]() -> std::optional<int> {
            const int value = ints[random() % ints.size()];
            return value == INT_MIN ? std::nullopt : std::optional<int>(value);
        };
        const QRegularExpression broken(
            QStringLiteral("[0-9A-Za-z]|\\.\\.|, ,|,\\.|: \\.|:,|  |^ | $|\\.[^ ]|, [А-ЯЁ]|[^.]$|"
                           "днем|гололед|переохлажденн|четверт|зерна|ноль|штиль| к "));
        for (int round = 0; round < 300; ++round) {
            std::vector<weather::HourForecast> hours;
            const weather::LocalTime start = weather::midnightOf(kSaturday);
            const int count = 1 + static_cast<int>(random() % 80);
            for (int i = 0; i < count; ++i) {
                weather::HourForecast hour;
                hour.time = start + (1 + i + static_cast<int>(random() % 2)) * kHour;
                if (random() % 4 != 0) {
                    hour.weatherCode = codes[random() % codes.size()];
                }
                hour.temperature = pickDouble();
                hour.precipitation = pickDouble();
                hour.precipitationProbability = pickInt();
                hour.windSpeed = pickDouble();
                hour.windDirection = pickInt();
                hour.windGusts = pickDouble();
                if (hour.precipitationProbability &&
                    (*hour.precipitationProbability < 0 || *hour.precipitationProbability > 100)) {
                    hour.precipitationProbability.reset();  // the answer's reader leaves these out
                }
                if (hour.windDirection && (*hour.windDirection < 0 || *hour.windDirection > 359)) {
                    hour.windDirection.reset();
                }
                if (hour.precipitation && *hour.precipitation < 0) {
                    hour.precipitation.reset();
                }
                if (hour.windSpeed && *hour.windSpeed < 0) {
                    hour.windSpeed.reset();
                }
                if (hour.windGusts && *hour.windGusts < 0) {
                    hour.windGusts.reset();
                }
                hours.push_back(hour);
            }
            const auto days = weather::forecastDays(
                hours, kSaturday, after(2), start + static_cast<int>(random() % 30) * kHour);
            voice::Telling telling;
            if (random() % 2 == 0) {
                telling = fromToday();
                telling.current = weather::CurrentWeather{start, pickInt(), pickDouble(),
                                                          pickDouble(), pickInt()};
                if (telling.current->windSpeed && *telling.current->windSpeed < 0) {
                    telling.current->windSpeed.reset();
                }
            }
            const QString text = QString::fromStdString(voice::forecastText(days, telling));
            if (text.isEmpty()) {
                continue;
            }
            QVERIFY2(!broken.match(text).hasMatch(),
                     qPrintable(broken.match(text).captured() + " in: " + text));
            for (const QString& said : text.split(QStringLiteral(". "), Qt::SkipEmptyParts)) {
                QVERIFY2(said.at(0).isUpper(), qPrintable(text));
            }
        }
    }

    void staleNotices_data() {
        QTest::addColumn<qint64>("fetchedAt");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("said");
        const qint64 twoPm = 1797688800;  // 19 December 2026, 14:00 UTC
        const qint64 hour = 3600;
        const QString after = QStringLiteral(". Обновить его не удалось.");
        QTest::newRow("14:00") << twoPm << 0
                               << "Прогноз от девятнадцатого декабря, четырнадцати часов" + after;
        QTest::newRow("17:30 at UTC+3")
            << twoPm + 1800 << 3 * 3600
            << "Прогноз от девятнадцатого декабря, семнадцати часов тридцати минут" + after;
        QTest::newRow("21:01")
            << twoPm + 7 * hour + 60 << 0
            << "Прогноз от девятнадцатого декабря, двадцати одного часа одной минуты" + after;
        QTest::newRow("past midnight at UTC+10")
            << twoPm << 10 * 3600 << "Прогноз от двадцатого декабря, нуля часов" + after;
        QTest::newRow("01:22 at UTC-12:38")
            << twoPm << -(12 * 3600 + 38 * 60)
            << "Прогноз от девятнадцатого декабря, одного часа двадцати двух минут" + after;
        QTest::newRow("02:02") << twoPm + 12 * hour + 120 << 0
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

    // Each failure says what failed in a sentence of its own, none is mistaken for another, and
    // none has a bare «к», which espeak-ng spells as the letter.
    void failureTexts() {
        const QList<voice::Failure> failures = {
            voice::Failure::NoConnection, voice::Failure::TimedOut, voice::Failure::ServiceError,
            voice::Failure::BadAnswer,    voice::Failure::NoDays,   voice::Failure::TooManyPlaces};
        QSet<QString> texts;
        for (const voice::Failure failure : failures) {
            const QString text = QString::fromStdString(voice::failureText(failure));
            QVERIFY(text.endsWith(QLatin1Char('.')));
            QVERIFY(text.at(0).isUpper());
            QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[0-9A-Za-z]| к "))));
            texts.insert(text);
        }
        QCOMPARE(texts.size(), failures.size());
        QCOMPARE(QString::fromStdString(voice::failureText(voice::Failure::NoConnection)),
                 "Не удалось связаться со службой погоды. Проверьте соединение с интернетом.");
    }
};

QTEST_GUILESS_MAIN(TestForecastText)
#include "test_forecast_text.moc"
