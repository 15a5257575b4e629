// SPDX-License-Identifier: GPL-3.0-or-later
// The Open-Meteo answer read into hours and the weather now: a real answer, then every kind of
// fault a field can have, each of which empties that value only, and answers that hold no
// forecast at all.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "support/open_meteo_fake.h"
#include "weather/forecast_source.h"

namespace {

// QString::number writes six significant digits at most and no trailing zeros: 2.0 becomes "2",
// and 10 knots in m/s become "5.14444". The expected texts of the rows depend on this.
QString value(const std::optional<double>& v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}
QString value(const std::optional<int>& v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}

// The time is the place's wall clock counted in seconds, so it is written out as UTC. Any other
// zone would shift the text by the test machine's own offset.
QString timeText(weather::LocalTime time) {
    return QDateTime::fromSecsSinceEpoch(time, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

// "2026-12-19T05:00 code temperature precipitation probability wind direction gusts", "-" for
// an empty value.
QStringList described(const weather::PlaceForecast& forecast) {
    QStringList hours;
    for (const weather::HourForecast& hour : forecast.hours) {
        hours << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                     .arg(timeText(hour.time), value(hour.weatherCode), value(hour.temperature),
                          value(hour.precipitation), value(hour.precipitationProbability),
                          value(hour.windSpeed), value(hour.windDirection), value(hour.windGusts));
    }
    return hours;
}

// "2026-12-19T12:15 code temperature wind direction".
QString described(const weather::CurrentWeather& now) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(timeText(now.time), value(now.weatherCode), value(now.temperature),
             value(now.windSpeed), value(now.windDirection));
}

// An answer of two hours, 19 December 2026 at 05:00 and 06:00, whose hourly block is written out
// with the fault of a row.
QByteArray twoHours(const QByteArray& hourly, const QByteArray& rest = {}) {
    // The rest goes in between the offset and the hourly block, so it must bring its own comma at
    // the end, while the hourly text must end without one.
    return R"({"utc_offset_seconds":10800,)" + rest +
           R"("hourly":{"time":["2026-12-19T05:00","2026-12-19T06:00"],)" + hourly + "}}";
}

// Each array holds the value for 05:00 and then the one for 06:00. The rows swap these arrays by
// their exact text, so a number changed here must be changed in their replace calls too, or the
// fault is never put in.
const QByteArray kGoodValues =
    R"("weather_code":[3,61],"temperature_2m":[-1.5,2],"precipitation":[0,4.2],)"
    R"("precipitation_probability":[5,80],"wind_speed_10m":[3.4,7],)"
    R"("wind_direction_10m":[180,270],"wind_gusts_10m":[6,12.5])";

// An answer of one hour and the weather now, whose current block is written out.
QByteArray withCurrent(const QByteArray& current, const QByteArray& units = {}) {
    // The one hour with a code is there so that the answer counts as a forecast whatever the
    // current block holds. The units, like the rest in twoHours, must end with a comma.
    return R"({"hourly":{"time":["2026-12-19T05:00"],"weather_code":[3]},)" + units +
           R"("current":)" + current + "}";
}

}  // namespace

// QTest runs a slot once for every row that its _data slot adds. QFETCH finds a column by the
// variable's name and type, so both must match the addColumn call.
class TestForecastAnswer final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void realAnswer() {
        // The made answer covers 16 days from this date, with an offset of three hours. The hours
        // begin at midnight, so an index is days * 24 + hour.
        const QDate first(2026, 12, 19);
        std::string why;
        const auto forecast = weather::parseForecastAnswer(
            answerBytes(openMeteoForecast(first, 16, 10800)).toStdString(), &why);
        QVERIFY2(forecast, why.c_str());
        QCOMPARE(forecast->utcOffsetSeconds, 10800);
        const QStringList hours = described(*forecast);
        QCOMPARE(hours.size(), 16 * 24);
        // Midnight ends the night of the first day; 10:00 ends the first hour of its day.
        QCOMPARE(hours.first(), QStringLiteral("2026-12-19T00:00 3 -7.5 0 0 1.5 0 5.5"));
        QCOMPARE(hours.at(10), QStringLiteral("2026-12-19T10:00 3 -2 0 0 2.5 0 6.5"));
        // The second day's evening rain, over the turn of the year the fog.
        QCOMPARE(hours.at(24 + 19), QStringLiteral("2026-12-20T19:00 61 -1 0.5 13 3 45 7"));
        // 13 days after 19 December is 1 January, so the year must turn within the run of hours.
        QCOMPARE(hours.at(13 * 24 + 5), QStringLiteral("2027-01-01T05:00 2 5.5 0 22 8 225 12"));
        QCOMPARE(hours.last(), QStringLiteral("2027-01-03T23:00 3 8.5 0 2 9.5 0 13.5"));
        QVERIFY(forecast->current);
        QCOMPARE(described(*forecast->current), QStringLiteral("2026-12-19T12:00 3 -5.2 3.1 350"));
    }

    // Each row's fault empties the values it touches and no other.
    void fieldFaults_data() {
        // Both hours are expected in every row, even where a fault leaves one of them with
        // nothing: only values are emptied, and the hour keeps its place.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("hours");
        const QString first = QStringLiteral("2026-12-19T05:00 3 -1.5 0 5 3.4 180 6");
        const QString second = QStringLiteral("2026-12-19T06:00 61 2 4.2 80 7 270 12.5");
        QTest::newRow("all good") << twoHours(kGoodValues) << QStringList{first, second};

        // Works on a copy of the good values and returns the whole answer. A replace chained after
        // it therefore searches the times and the offset as well, so the text it looks for must
        // occur in the values alone.
        auto replaced = [](const char* from, const char* to) {
            return twoHours(QByteArray(kGoodValues).replace(from, to));
        };
        // The comma goes with the array, as the answer would otherwise be no JSON and the row
        // would test something else.
        QTest::newRow("missing code")
            << replaced(R"("weather_code":[3,61],)", "")
            << QStringList{QStringLiteral("2026-12-19T05:00 - -1.5 0 5 3.4 180 6"),
                           QStringLiteral("2026-12-19T06:00 - 2 4.2 80 7 270 12.5")};
        QTest::newRow("null values")
            << replaced("[3,61]", "[null,61]").replace("[5,80]", "[5,null]")
            << QStringList{QStringLiteral("2026-12-19T05:00 - -1.5 0 5 3.4 180 6"),
                           QStringLiteral("2026-12-19T06:00 61 2 4.2 - 7 270 12.5")};
        // A null in place of the whole array empties that variable in both hours, as if it were
        // missing.
        QTest::newRow("a variable as null")
            << replaced("[3.4,7]", "null")
            << QStringList{QStringLiteral("2026-12-19T05:00 3 -1.5 0 5 - 180 6"),
                           QStringLiteral("2026-12-19T06:00 61 2 4.2 80 - 270 12.5")};
        // Nothing is converted: the text "3" is not the number 3, true is not 1, and an array
        // around 4.2 does not yield it.
        QTest::newRow("wrong types")
            << replaced("[3,61]", R"(["3",{"x":1}])").replace("[0,4.2]", "[true,[4.2]]")
            << QStringList{QStringLiteral("2026-12-19T05:00 - -1.5 - 5 3.4 180 6"),
                           QStringLiteral("2026-12-19T06:00 - 2 - 80 7 270 12.5")};
        // An object with the key "0" is not read as an array, nor is a bare number taken for the
        // first hour's value.
        QTest::newRow("a variable of the wrong type")
            << replaced("[180,270]", R"({"0":180})").replace("[6,12.5]", "6")
            << QStringList{QStringLiteral("2026-12-19T05:00 3 -1.5 0 5 3.4 - -"),
                           QStringLiteral("2026-12-19T06:00 61 2 4.2 80 7 - -")};
        // A value out of range is dropped, not clamped or wrapped: 150 % does not become 100, nor
        // -90° 270. The first hour loses all seven values yet stays, as a later hour has some.
        // 1e-300 is tiny but not negative, so it is kept.
        QTest::newRow("out of range")
            << replaced("[5,80]", "[150,-1]")
                   .replace("[180,270]", "[400,-90]")
                   .replace("[-1.5,2]", "[1e9,2]")
                   .replace("[3,61]", "[100,-1]")
                   .replace("[0,4.2]", "[-0.1,1e300]")
                   .replace("[3.4,7]", "[-3,1e-300]")
                   .replace("[6,12.5]", "[151,0]")
            << QStringList{QStringLiteral("2026-12-19T05:00 - - - - - - -"),
                           QStringLiteral("2026-12-19T06:00 - 2 - - 1e-300 - 0")};
        // The bounds themselves are good values. 360° is the same direction as 0° and is given as
        // 0, so north has one form only.
        QTest::newRow("edges of the ranges")
            << replaced("[5,80]", "[0,100]")
                   .replace("[180,270]", "[0,360]")
                   .replace("[3,61]", "[0,99]")
            << QStringList{QStringLiteral("2026-12-19T05:00 0 -1.5 0 0 3.4 0 6"),
                           QStringLiteral("2026-12-19T06:00 99 2 4.2 100 7 0 12.5")};
        // A code is a name and not an amount, so 3.5 is none, while 61.0 is whole and counts as
        // 61. A probability is rounded: 5.4 to 5 and 79.6 to 80.
        QTest::newRow("fractions")
            << replaced("[3,61]", "[3.5,61.0]").replace("[5,80]", "[5.4,79.6]")
            << QStringList{QStringLiteral("2026-12-19T05:00 - -1.5 0 5 3.4 180 6"),
                           QStringLiteral("2026-12-19T06:00 61 2 4.2 80 7 270 12.5")};
        // Values belong to times by index. The second hour finds no code in the short array, and
        // the directions past the second have no time and are ignored.
        QTest::newRow("shorter and longer arrays")
            << replaced("[3,61]", "[3]").replace("[180,270]", "[180,270,90,0]")
            << QStringList{first, QStringLiteral("2026-12-19T06:00 - 2 4.2 80 7 270 12.5")};
        // Values are converted to °C, mm and m/s: 41 °F is (41 - 32) * 5 / 9 = 5, 0.5 inch is
        // 12.7, 36 km/h is 36 / 3.6 = 10, and 10 kn is 10 * 1852 / 3600 = 5.14444. A unit that is
        // not known, "grad", empties the value, as the number could mean anything.
        QTest::newRow("other units")
            << twoHours(kGoodValues,
                        R"("hourly_units":{"temperature_2m":"°F","precipitation":"inch",)"
                        R"("wind_speed_10m":"km/h","wind_gusts_10m":"kn",)"
                        R"("wind_direction_10m":"grad"},)")
                   .replace("[-1.5,2]", "[32,41]")
                   .replace("[0,4.2]", "[0,0.5]")
                   .replace("[3.4,7]", "[36,18]")
                   .replace("[6,12.5]", "[0,10]")
            << QStringList{QStringLiteral("2026-12-19T05:00 3 0 0 5 10 - 0"),
                           QStringLiteral("2026-12-19T06:00 61 5 12.7 80 5 - 5.14444")};
    }
    void fieldFaults() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, hours);
        std::string why;
        const auto forecast = weather::parseForecastAnswer(answer.toStdString(), &why);
        QVERIFY2(forecast, why.c_str());
        QCOMPARE(described(*forecast), hours);
    }

    // The hours that are kept run on, each later than the one before, from the first good time;
    // an answer that breaks the run keeps the hours before the break.
    void times_data() {
        QTest::addColumn<QByteArray>("times");
        QTest::addColumn<QStringList>("kept");
        const QStringList both{QStringLiteral("2026-12-19T05:00"),
                               QStringLiteral("2026-12-19T06:00")};
        QTest::newRow("one after another")
            << QByteArray(R"(["2026-12-19T05:00","2026-12-19T06:00","2026-12-19T07:00"])")
            << both + QStringList{QStringLiteral("2026-12-19T07:00")};
        // A step may be longer than an hour: 03:00 follows 00:00 and is kept, and the hours
        // between are not filled in.
        QTest::newRow("over midnight and a gap")
            << QByteArray(R"(["2026-12-31T23:00","2027-01-01T00:00","2027-01-01T03:00"])")
            << QStringList{QStringLiteral("2026-12-31T23:00"), QStringLiteral("2027-01-01T00:00"),
                           QStringLiteral("2027-01-01T03:00")};
        // 24:00 is refused, not read as the next midnight. No hour has been kept yet, so it is
        // skipped and the run begins with 05:00.
        QTest::newRow("a bad first time")
            << QByteArray(R"(["2026-12-19T24:00","2026-12-19T05:00","2026-12-19T06:00"])") << both;
        // Once the run has begun, a time that can't be read ends it instead of being skipped.
        QTest::newRow("a bad time between")
            << QByteArray(R"(["2026-12-19T05:00","2026-12-19T06:00","19.12.2026 07:00"])") << both;
        QTest::newRow("back in time")
            << QByteArray(R"(["2026-12-19T05:00","2026-12-19T06:00","2026-12-19T04:00"])") << both;
        // Equal is not later, so the repeated hour ends the run and 06:00 appears once.
        QTest::newRow("a time twice")
            << QByteArray(R"(["2026-12-19T05:00","2026-12-19T06:00","2026-12-19T06:00"])") << both;
        QTest::newRow("leap day") << QByteArray(R"(["2028-02-29T23:00","2028-03-01T00:00"])")
                                  << QStringList{QStringLiteral("2028-02-29T23:00"),
                                                 QStringLiteral("2028-03-01T00:00")};
        // 29 February 2027 does not exist. It is a bad time that ends the run, and is not rolled
        // over to 1 March.
        QTest::newRow("no leap day") << QByteArray(R"(["2027-02-28T23:00","2027-02-29T00:00"])")
                                     << QStringList{QStringLiteral("2027-02-28T23:00")};
        // Six bad forms come before the first good time and are all skipped: a number, a date
        // alone, an hour of one digit, a space for the T, minute 60, and seconds added. With the
        // good one they make seven, as many as the codes in the answer below.
        QTest::newRow("wrong forms")
            << QByteArray(R"([20261219,"2026-12-19","2026-12-19T5:00","2026-12-19 05:00",)"
                          R"("2026-12-19T05:60","2026-12-19T05:00:00","2026-12-19T07:00"])")
            << QStringList{QStringLiteral("2026-12-19T07:00")};
    }
    void times() {
        QFETCH(QByteArray, times);
        QFETCH(QStringList, kept);
        // Every hour has a value, so that only its time decides.
        const QByteArray answer =
            R"({"hourly":{"time":)" + times + R"(,"weather_code":[1,1,1,1,1,1,1]}})";
        std::string why;
        const auto forecast = weather::parseForecastAnswer(answer.toStdString(), &why);
        QVERIFY2(forecast, why.c_str());
        QStringList found;
        for (const QString& hour : described(*forecast)) {
            // The time is the first word of an hour's description; the rest is the same for all
            // and is cut off.
            found << hour.section(QLatin1Char(' '), 0, 0);
        }
        QCOMPARE(found, kept);
    }

    // The weather now: read as the hours are; none without a time or a value.
    void current_data() {
        // An empty text in the second column stands for no weather now at all, which differs from
        // one with every value "-".
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("now");
        QTest::newRow("all good")
            << withCurrent(R"({"time":"2026-12-19T12:15","interval":900,"temperature_2m":-5.2,)"
                           R"("weather_code":71,"wind_speed_10m":3.1,"wind_direction_10m":350})")
            << "2026-12-19T12:15 71 -5.2 3.1 350";
        // 23 °F is (23 - 32) * 5 / 9 = -5, 36 km/h is 10 m/s, and 360° becomes 0. The units come
        // from current_units, apart from those of the hours. The code is not given and stays
        // empty.
        QTest::newRow("other units")
            << withCurrent(R"({"time":"2026-12-19T12:15","temperature_2m":23,)"
                           R"("wind_speed_10m":36,"wind_direction_10m":360})",
                           R"("current_units":{"temperature_2m":"°F","wind_speed_10m":"km/h"},)")
            << "2026-12-19T12:15 - -5 10 0";
        // The time is good but each of the four values has a fault, and a time alone is no
        // weather.
        QTest::newRow("faults")
            << withCurrent(R"({"time":"2026-12-19T12:15","temperature_2m":"-5",)"
                           R"("weather_code":3.5,"wind_speed_10m":-1,"wind_direction_10m":null})")
            << "";
        // One good value is enough to keep the block, with the others empty.
        QTest::newRow("a value left")
            << withCurrent(R"({"time":"2026-12-19T12:15","weather_code":3,"wind_speed_10m":[3]})")
            << "2026-12-19T12:15 3 - - -";
        QTest::newRow("no time") << withCurrent(R"({"temperature_2m":-5.2})") << "";
        // A date without an hour is no time, so the good temperature is dropped with it.
        QTest::newRow("a bad time")
            << withCurrent(R"({"time":"2026-12-19","temperature_2m":-5.2})") << "";
        QTest::newRow("not an object") << withCurrent("[1]") << "";
    }
    void current() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, now);
        std::string why;
        const auto forecast = weather::parseForecastAnswer(answer.toStdString(), &why);
        // A fault in the current block must not cost the hours: the forecast has to be there in
        // every row.
        QVERIFY2(forecast, why.c_str());
        QCOMPARE(forecast->current ? described(*forecast->current) : QString(), now);
    }

    // The place's offset from UTC; 0 when the answer has no good one.
    void utcOffset_data() {
        // The bytes are put into the answer as they stand, so a row can hold any JSON. Empty bytes
        // mean that the field is taken out.
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<int>("seconds");
        QTest::newRow("east") << QByteArray("10800") << 10800;
        QTest::newRow("missing") << QByteArray() << 0;
        QTest::newRow("west, half an hour") << QByteArray("-34200") << -34200;
        QTest::newRow("a text") << QByteArray(R"("3h")") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        // Not rounded, unlike a probability: a fraction makes the whole offset bad.
        QTest::newRow("a fraction") << QByteArray("3600.5") << 0;
        QTest::newRow("past a day") << QByteArray("1e9") << 0;
    }
    void utcOffset() {
        QFETCH(QByteArray, offset);
        QFETCH(int, seconds);
        QByteArray answer = twoHours(kGoodValues);
        if (offset.isEmpty()) {
            answer.replace(R"("utc_offset_seconds":10800,)", "");
        } else {
            // These digits occur once in the answer, so only the offset is changed.
            answer.replace("10800", offset);
        }
        // The reason can be left out by a caller that does not need it.
        const auto forecast = weather::parseForecastAnswer(answer.toStdString());
        QVERIFY(forecast);
        QCOMPARE(forecast->utcOffsetSeconds, seconds);
    }

    void atMostSixteenDaysAndNoneWithoutValues() {
        // 20 days are 480 hours, of which the first 16 * 24 = 384 are kept.
        QJsonObject answer = openMeteoForecast(QDate(2026, 12, 19), 20);
        auto forecast = weather::parseForecastAnswer(answerBytes(answer).toStdString());
        QVERIFY(forecast);
        QCOMPARE(forecast->hours.size(), std::size_t{16} * 24);

        // The last hours are named but have nothing: they are no forecast.
        QJsonObject hourly = answer.value(QStringLiteral("hourly")).toObject();
        // keys() returns a list of its own, so the loop may insert into the object. The JSON
        // values are copies, too: each changed array must be put back into the block, and the
        // block into the answer.
        for (const QString& name : hourly.keys()) {
            if (name != QStringLiteral("time")) {
                QJsonArray values = hourly.value(name).toArray();
                // Indexes 0 to 99 keep their values, which makes the 100 hours expected below. The
                // time array is left whole, so that the later hours are still named.
                for (qsizetype i = 100; i < values.size(); ++i) {
                    values.replace(i, QJsonValue::Null);
                }
                hourly.insert(name, values);
            }
        }
        answer.insert(QStringLiteral("hourly"), hourly);
        forecast = weather::parseForecastAnswer(answerBytes(answer).toStdString());
        QVERIFY(forecast);
        QCOMPARE(forecast->hours.size(), std::size_t{100});
    }

    // No forecast, and a reason for the log.
    void noForecast_data() {
        // The second column is only the beginning of the reason; what follows it is not checked.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << QByteArray() << "not JSON";
        // Without its last 20 bytes the answer lacks its closing brace, and nothing is saved from
        // the part that could be read.
        QTest::newRow("truncated")
            << answerBytes(openMeteoForecast(QDate(2026, 12, 19), 16)).chopped(20) << "not JSON";
        // The length is given because the bytes begin with a zero, at which a plain C string would
        // end.
        QTest::newRow("garbage") << QByteArray("\x00\xff<html>", 8) << "not JSON";
        QTest::newRow("NaN")
            << QByteArray(R"({"hourly":{"time":["2026-12-19T00:00"],"temperature_2m":[NaN]}})")
            << "not JSON";
        // Qt's reader takes a number beyond a double's range for no JSON.
        QTest::newRow("beyond a double")
            << QByteArray(R"({"hourly":{"time":["2026-12-19T00:00"],"temperature_2m":[1e400]}})")
            << "not JSON";
        // So many open brackets have to be given up at the reader's nesting limit and reported
        // like any other bad text, without exhausting the stack.
        QTest::newRow("nested deeper than the reader goes")
            << QByteArray(200000, '[') << "not JSON";
        // This is good JSON, so the reason differs from the rows above: only the outermost type is
        // wrong.
        QTest::newRow("an array") << QByteArray("[1,2]") << "not a JSON object";
        // The service's own words are passed on after the colon, so that the log tells what was
        // wrong with the request.
        QTest::newRow("error answer")
            << QByteArray(
                   R"({"error":true,"reason":"Latitude must be in range of -90 to 90°. Given: 100.0."})")
            << "the service refused: Latitude must be in range of -90 to 90°. Given: 100.0.";
        QTest::newRow("error without reason")
            << QByteArray(R"({"error":true})") << "the service refused: no reason given";
        QTest::newRow("no hourly block") << QByteArray(R"({"utc_offset_seconds":0})") << "no hours";
        // An answer kept from when the service asked for days.
        QTest::newRow("daily only")
            << QByteArray(R"({"daily":{"time":["2026-12-19"],"weather_code":[1]}})") << "no hours";
        QTest::newRow("hourly of the wrong type") << QByteArray(R"({"hourly":[1]})") << "no hours";
        QTest::newRow("no time") << QByteArray(R"({"hourly":{"weather_code":[1]}})") << "no hours";
        // There is an hour here, but nothing is known of it; hence another reason than for a
        // missing block or a missing list of times.
        QTest::newRow("no values")
            << QByteArray(R"({"hourly":{"time":["2026-12-19T00:00"]}})") << "no hour with";
        // The code is good but has no time to belong to, so no hour is left.
        QTest::newRow("only bad times")
            << QByteArray(R"({"hourly":{"time":["x"],"weather_code":[1]}})") << "no hour with";
        // The helper's hourly block is cut out by its exact text, which must match withCurrent.
        // Good weather now does not make a forecast without hours.
        QTest::newRow("the weather now alone")
            << withCurrent(R"({"time":"2026-12-19T12:15","temperature_2m":-5.2})")
                   .replace(R"("hourly":{"time":["2026-12-19T05:00"],"weather_code":[3]},)", "")
            << "no hours";
    }
    void noForecast() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, why);
        std::string said;
        QVERIFY(!weather::parseForecastAnswer(answer.toStdString(), &said));
        QVERIFY2(QString::fromStdString(said).startsWith(why), said.c_str());
    }
};

// This main sets up a QCoreApplication without a GUI, so the test runs where there is no display.
QTEST_GUILESS_MAIN(TestForecastAnswer)
#include "test_forecast_answer.moc"
