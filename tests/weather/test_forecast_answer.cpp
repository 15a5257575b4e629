// The Open-Meteo answer read into days: a real answer, then every kind of fault a field can have,
// each of which empties that value only, and answers that hold no forecast at all.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "support/open_meteo_fake.h"
#include "weather/forecast_source.h"

namespace {

// An empty optional becomes "-", so that it can be told from a true 0. QString::number keeps six
// significant digits, so -7.0 prints as "-7", 1e-300 stays "1e-300", and tiny rounding differences
// after a unit conversion don't show.
QString value(const std::optional<double>& v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}
// The overload for whole numbers; code, probability and direction come through here or the one
// above by the type of their field, so a description reads the same either way.
QString value(const std::optional<int>& v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}

// "2026-12-19 code min max sum probability wind direction", "-" for an empty value.
QStringList described(const weather::PlaceForecast& forecast) {
    QStringList days;
    for (const weather::DayForecast& day : forecast.days) {
        // The first three arg calls pad with zeros, which gives year 1 as "0001-01-01"; the last
        // call fills %4 to %10 in one go. The minimum stands before the maximum here, the other
        // way round from the JSON in kGoodValues.
        days << QStringLiteral("%1-%2-%3 %4 %5 %6 %7 %8 %9 %10")
                    .arg(day.date.year, 4, 10, QLatin1Char('0'))
                    .arg(day.date.month, 2, 10, QLatin1Char('0'))
                    .arg(day.date.day, 2, 10, QLatin1Char('0'))
                    .arg(value(day.weatherCode), value(day.temperatureMin),
                         value(day.temperatureMax), value(day.precipitationSum),
                         value(day.precipitationProbability), value(day.windSpeedMax),
                         value(day.windDirection));
    }
    return days;
}

// An answer of two days, 19 and 20 December 2026, whose daily block is written out with the
// fault of a row.
QByteArray twoDays(const QByteArray& daily, const QByteArray& rest = {}) {
    // The rest goes between the offset and the daily block, so it must bring its own closing
    // comma, while the daily text must end without one. Otherwise the answer is no JSON, and a row
    // would test the reader instead of the field.
    return R"({"utc_offset_seconds":10800,)" + rest +
           R"("daily":{"time":["2026-12-19","2026-12-20"],)" + daily + "}}";
}

// Each array's text occurs once in the whole answer, so a row can name its target by the array
// alone. A new value that repeats one of these arrays would make a single replace change two
// variables.
const QByteArray kGoodValues =
    R"("weather_code":[3,61],"temperature_2m_max":[-1.5,2],"temperature_2m_min":[-7,-0.5],)"
    R"("precipitation_sum":[0,4.2],"precipitation_probability_max":[5,80],)"
    R"("wind_speed_10m_max":[3.4,7],"wind_direction_10m_dominant":[180,270])";

}  // namespace

// Most tests here are pairs: the slot ending in _data fills a table, and QTest runs the slot of
// the same name once for each row. QFETCH finds a column by its name and type, so both halves must
// change together.
class TestForecastAnswer final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void realAnswer() {
        const QDate first(2026, 12, 19);
        std::string why;
        const auto forecast = weather::parseForecastAnswer(
            answerBytes(openMeteoForecast(first, 16, 10800)).toStdString(), &why);
        // QVERIFY2 leaves the test when there is no forecast, so the dereferences below it are
        // reached only with a value.
        QVERIFY2(forecast, why.c_str());
        QCOMPARE(forecast->utcOffsetSeconds, 10800);
        const QStringList days = described(*forecast);
        QCOMPARE(days.size(), 16);
        // The made-up answer warms by one degree a day and turns the wind by 45 degrees. Thirteen
        // days on, the minimum is -7.5 + 13 = 5.5 and the direction 13 * 45 = 585, less 360, which
        // is 225.
        QCOMPARE(days.first(), QStringLiteral("2026-12-19 3 -7.5 -2 0 0 2.5 0"));
        QCOMPARE(days.at(1), QStringLiteral("2026-12-20 61 -6.5 -1 1.5 13 3 45"));
        // Over the turn of the year.
        QCOMPARE(days.at(13), QStringLiteral("2027-01-01 80 5.5 11 1.5 68 9 225"));
        QCOMPARE(days.last(), QStringLiteral("2027-01-03 2 7.5 13 0 94 10 315"));
    }

    // Each row's fault empties the values it touches and no other.
    void fieldFaults_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("days");
        // These two lines are what kGoodValues reads as. A row reuses one of them for a day that
        // its fault must leave alone.
        const QString first = QStringLiteral("2026-12-19 3 -7 -1.5 0 5 3.4 180");
        const QString second = QStringLiteral("2026-12-20 61 -0.5 2 4.2 80 7 270");
        QTest::newRow("all good") << twoDays(kGoodValues) << QStringList{first, second};

        // The constant is copied first because replace works in place. The result is the whole
        // answer, so further replaces can be chained on it. A text that isn't found changes
        // nothing, and the row then fails on its expected days.
        auto replaced = [](const char* from, const char* to) {
            return twoDays(QByteArray(kGoodValues).replace(from, to));
        };
        // The comma is cut along with the member, which keeps the rest valid JSON. Both days lose
        // their code, as the variable is gone for the whole answer.
        QTest::newRow("missing code")
            << replaced(R"("weather_code":[3,61],)", "")
            << QStringList{QStringLiteral("2026-12-19 - -7 -1.5 0 5 3.4 180"),
                           QStringLiteral("2026-12-20 - -0.5 2 4.2 80 7 270")};
        // A null inside an array empties one day: the code of the 19th and the probability of the
        // 20th. Their neighbours in the same arrays stay.
        QTest::newRow("null values")
            << replaced("[3,61]", "[null,61]").replace("[5,80]", "[5,null]")
            << QStringList{QStringLiteral("2026-12-19 - -7 -1.5 0 5 3.4 180"),
                           QStringLiteral("2026-12-20 61 -0.5 2 4.2 - 7 270")};
        QTest::newRow("a variable as null")
            << replaced("[3.4,7]", "null")
            << QStringList{QStringLiteral("2026-12-19 3 -7 -1.5 0 5 - 180"),
                           QStringLiteral("2026-12-20 61 -0.5 2 4.2 80 - 270")};
        // Nothing is converted: the text "3" is no 3, true is no 1, and an array around 4.2 is not
        // unwrapped.
        QTest::newRow("wrong types")
            << replaced("[3,61]", R"(["3",{"x":1}])").replace("[0,4.2]", "[true,[4.2]]")
            << QStringList{QStringLiteral("2026-12-19 - -7 -1.5 - 5 3.4 180"),
                           QStringLiteral("2026-12-20 - -0.5 2 - 80 7 270")};
        // An object in an array's place gives nothing for either day, even though its key "0"
        // looks like an index.
        QTest::newRow("a variable of the wrong type")
            << replaced("[180,270]", R"({"0":180})")
            << QStringList{QStringLiteral("2026-12-19 3 -7 -1.5 0 5 3.4 -"),
                           QStringLiteral("2026-12-20 61 -0.5 2 4.2 80 7 -")};
        // On the 19th only the minimum of -7 is left, so a maximum that is thrown out doesn't take
        // the minimum with it. On the 20th the wind of 1e-300 stays: it is tiny, but not below
        // zero.
        QTest::newRow("out of range")
            << replaced("[5,80]", "[150,-1]")
                   .replace("[180,270]", "[400,-90]")
                   .replace("[-1.5,2]", "[1e9,2]")
                   .replace("[3,61]", "[100,-1]")
                   .replace("[0,4.2]", "[-0.1,1e300]")
                   .replace("[3.4,7]", "[-3,1e-300]")
            << QStringList{QStringLiteral("2026-12-19 - -7 - - - - -"),
                           QStringLiteral("2026-12-20 - -0.5 2 - - 1e-300 -")};
        // The bounds themselves are good values. A direction of 360 is the same as north at 0 and
        // is given as 0, so the second day ends in 0 and not in 360.
        QTest::newRow("edges of the ranges")
            << replaced("[5,80]", "[0,100]")
                   .replace("[180,270]", "[0,360]")
                   .replace("[3,61]", "[0,99]")
            << QStringList{QStringLiteral("2026-12-19 0 -7 -1.5 0 0 3.4 0"),
                           QStringLiteral("2026-12-20 99 -0.5 2 4.2 100 7 0")};
        // A code must be whole: 3.5 is emptied, while 61.0 is read as 61. A probability is rounded
        // instead, 5.4 to 5 and 79.6 to 80.
        QTest::newRow("fractions")
            << replaced("[3,61]", "[3.5,61.0]").replace("[5,80]", "[5.4,79.6]")
            << QStringList{QStringLiteral("2026-12-19 - -7 -1.5 0 5 3.4 180"),
                           QStringLiteral("2026-12-20 61 -0.5 2 4.2 80 7 270")};
        // On the 20th the minimum of 5 is above the maximum of 2. Nothing tells which of them is
        // wrong, so both are emptied, and the other values of that day stay.
        QTest::newRow("minimum above maximum")
            << replaced("[-7,-0.5]", "[-7,5]")
            << QStringList{first, QStringLiteral("2026-12-20 61 - - 4.2 80 7 270")};
        // The dates decide how many days there are. The 20th has no code to match it and gets an
        // empty one; the surplus directions 90 and 0 make no third day.
        QTest::newRow("shorter and longer arrays")
            << replaced("[3,61]", "[3]").replace("[180,270]", "[180,270,90,0]")
            << QStringList{first, QStringLiteral("2026-12-20 - -0.5 2 4.2 80 7 270")};
        // Units named in the answer are converted: 41 °F is (41 - 32) / 1.8 = 5, half an inch is
        // 12.7 mm, and 36 km/h is 10 m/s. The minimum has no unit named and is taken as it stands.
        // A direction in an unknown unit is emptied.
        QTest::newRow("other units")
            << twoDays(kGoodValues,
                       R"("daily_units":{"temperature_2m_max":"°F","precipitation_sum":"inch",)"
                       R"("wind_speed_10m_max":"km/h","wind_direction_10m_dominant":"grad"},)")
                   .replace("[-1.5,2]", "[32,41]")
                   .replace("[0,4.2]", "[0,0.5]")
                   .replace("[3.4,7]", "[36,18]")
            << QStringList{QStringLiteral("2026-12-19 3 -7 0 0 5 10 -"),
                           QStringLiteral("2026-12-20 61 -0.5 5 12.7 80 5 -")};
    }
    void fieldFaults() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, days);
        std::string why;
        const auto forecast = weather::parseForecastAnswer(answer.toStdString(), &why);
        QVERIFY2(forecast, why.c_str());
        // Whole lists are compared, so a fault that spills over into a neighbouring value or drops
        // a day fails the row too.
        QCOMPARE(described(*forecast), days);
    }

    // The days that are kept run on, one after another, from the first good date; an answer that
    // breaks the run keeps the days before the break.
    void dates_data() {
        QTest::addColumn<QByteArray>("times");
        QTest::addColumn<QStringList>("dates");
        const QStringList both{QStringLiteral("2026-12-19"), QStringLiteral("2026-12-20")};
        QTest::newRow("consecutive") << QByteArray(R"(["2026-12-19","2026-12-20","2026-12-21"])")
                                     << both + QStringList{QStringLiteral("2026-12-21")};
        // Bad dates at the front are skipped and the run starts at the 20th; the values move along
        // with their dates, as each day is read by its own index.
        QTest::newRow("a bad first date")
            << QByteArray(R"(["2026-12-32","2026-12-20","2026-12-21"])")
            << QStringList{QStringLiteral("2026-12-20"), QStringLiteral("2026-12-21")};
        // Once the run has begun, a bad date ends it. The 21st is good in itself, but keeping it
        // would leave a hole after the 19th.
        QTest::newRow("a bad date between")
            << QByteArray(R"(["2026-12-19","19.12.2026","2026-12-21"])")
            << QStringList{QStringLiteral("2026-12-19")};
        QTest::newRow("a gap") << QByteArray(R"(["2026-12-19","2026-12-20","2026-12-23"])") << both;
        QTest::newRow("back in time")
            << QByteArray(R"(["2026-12-19","2026-12-20","2026-12-19"])") << both;
        QTest::newRow("a date twice")
            << QByteArray(R"(["2026-12-19","2026-12-20","2026-12-20"])") << both;
        QTest::newRow("leap day") << QByteArray(R"(["2028-02-28","2028-02-29","2028-03-01"])")
                                  << QStringList{QStringLiteral("2028-02-28"),
                                                 QStringLiteral("2028-02-29"),
                                                 QStringLiteral("2028-03-01")};
        // 2027 is no leap year, so 29 February is a bad date and ends the run. 1 March is dropped
        // with it, although it does follow 28 February.
        QTest::newRow("no leap day") << QByteArray(R"(["2027-02-28","2027-02-29","2027-03-01"])")
                                     << QStringList{QStringLiteral("2027-02-28")};
        // A number, a date with a time, a month of one digit and a leading plus are all refused.
        // They stand before the first good date, so they are skipped and the fifth entry starts
        // the run.
        QTest::newRow("wrong forms")
            << QByteArray(R"([20261219,"2026-12-20T00:00","2026-1-21","+2026-12-22","2026-12-23"])")
            << QStringList{QStringLiteral("2026-12-23")};
        QTest::newRow("year zero") << QByteArray(R"(["0000-12-31","0001-01-01"])")
                                   << QStringList{QStringLiteral("0001-01-01")};
    }
    void dates() {
        QFETCH(QByteArray, times);
        QFETCH(QStringList, dates);
        // Every day has a value, so that only its date decides.
        const QByteArray answer =
            R"({"daily":{"time":)" + times + R"(,"weather_code":[1,1,1,1,1]}})";
        std::string why;
        const auto forecast = weather::parseForecastAnswer(answer.toStdString(), &why);
        QVERIFY2(forecast, why.c_str());
        QStringList found;
        for (const QString& day : described(*forecast)) {
            // Only the date, the text before the first space, is compared.
            found << day.section(QLatin1Char(' '), 0, 0);
        }
        QCOMPARE(found, dates);
    }

    // The place's offset from UTC; 0 when the answer has no good one.
    void utcOffset_data() {
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<int>("seconds");
        QTest::newRow("east") << QByteArray("10800") << 10800;
        // An empty offset tells the test to take the member out of the answer altogether.
        QTest::newRow("missing") << QByteArray() << 0;
        QTest::newRow("west, half an hour") << QByteArray("-34200") << -34200;
        QTest::newRow("a text") << QByteArray(R"("3h")") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        // Unlike a probability, an offset with a fraction is not rounded but counts as missing.
        QTest::newRow("a fraction") << QByteArray("3600.5") << 0;
        QTest::newRow("past a day") << QByteArray("1e9") << 0;
    }
    void utcOffset() {
        QFETCH(QByteArray, offset);
        QFETCH(int, seconds);
        QByteArray answer = twoDays(kGoodValues);
        // The member goes with its comma so that the JSON stays valid. In the other branch the
        // text 10800 can be replaced directly, since it occurs nowhere else in the answer.
        if (offset.isEmpty()) {
            answer.replace(R"("utc_offset_seconds":10800,)", "");
        } else {
            answer.replace("10800", offset);
        }
        const auto forecast = weather::parseForecastAnswer(answer.toStdString());
        // A bad offset costs the offset only; the days must still be there.
        QVERIFY(forecast);
        QCOMPARE(forecast->utcOffsetSeconds, seconds);
    }

    void atMostSixteenDaysAndNoneWithoutValues() {
        QJsonObject answer = openMeteoForecast(QDate(2026, 12, 19), 20);
        auto forecast = weather::parseForecastAnswer(answerBytes(answer).toStdString());
        QVERIFY(forecast);
        QCOMPARE(forecast->days.size(), std::size_t{16});

        // The last days are named but have nothing: they are no forecast.
        QJsonObject daily = answer.value(QStringLiteral("daily")).toObject();
        // keys() returns a list of its own, so the loop may insert into the object while it runs.
        // The dates are left out, as the days must stay named.
        for (const QString& name : daily.keys()) {
            if (name != QStringLiteral("time")) {
                QJsonArray values = daily.value(name).toArray();
                // Indexes 0 to 9 keep their values, which is where the ten days expected below
                // come from.
                for (qsizetype i = 10; i < values.size(); ++i) {
                    values.replace(i, QJsonValue::Null);
                }
                // toArray and toObject give copies, so the changed array must go back into the
                // block, and the block back into the answer.
                daily.insert(name, values);
            }
        }
        answer.insert(QStringLiteral("daily"), daily);
        forecast = weather::parseForecastAnswer(answerBytes(answer).toStdString());
        QVERIFY(forecast);
        QCOMPARE(forecast->days.size(), std::size_t{10});
    }

    // No forecast, and a reason for the log.
    void noForecast_data() {
        QTest::addColumn<QByteArray>("answer");
        // Just the beginning of the reason is given, as the message may go on with details.
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << QByteArray() << "not JSON";
        QTest::newRow("truncated")
            << answerBytes(openMeteoForecast(QDate(2026, 12, 19), 16)).chopped(20) << "not JSON";
        // The length is passed because the text starts with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("garbage") << QByteArray("\x00\xff<html>", 8) << "not JSON";
        QTest::newRow("NaN")
            << QByteArray(R"({"daily":{"time":["2026-12-19"],"temperature_2m_max":[NaN]}})")
            << "not JSON";
        // Qt's reader takes a number beyond a double's range for no JSON.
        QTest::newRow("beyond a double")
            << QByteArray(R"({"daily":{"time":["2026-12-19"],"temperature_2m_max":[1e400]}})")
            << "not JSON";
        // The reader must give up at its depth limit and report an error, not follow 200000 open
        // brackets down the stack.
        QTest::newRow("nested deeper than the reader goes")
            << QByteArray(200000, '[') << "not JSON";
        QTest::newRow("an array") << QByteArray("[1,2]") << "not a JSON object";
        QTest::newRow("error answer")
            << QByteArray(
                   R"({"error":true,"reason":"Latitude must be in range of -90 to 90°. Given: 100.0."})")
            << "the service refused: Latitude must be in range of -90 to 90°. Given: 100.0.";
        QTest::newRow("error without reason")
            << QByteArray(R"({"error":true})") << "the service refused: no reason given";
        QTest::newRow("no daily block") << QByteArray(R"({"utc_offset_seconds":0})") << "no days";
        QTest::newRow("daily of the wrong type") << QByteArray(R"({"daily":[1]})") << "no days";
        QTest::newRow("no time") << QByteArray(R"({"daily":{"weather_code":[1]}})") << "no days";
        // The two last rows are the two ways to have no usable day: a good date without values,
        // and a value without a good date. Both end in the same reason.
        QTest::newRow("no values")
            << QByteArray(R"({"daily":{"time":["2026-12-19"]}})") << "no day with";
        QTest::newRow("only bad dates")
            << QByteArray(R"({"daily":{"time":["x"],"weather_code":[1]}})") << "no day with";
    }
    void noForecast() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, why);
        std::string said;
        QVERIFY(!weather::parseForecastAnswer(answer.toStdString(), &said));
        QVERIFY2(QString::fromStdString(said).startsWith(why), said.c_str());
    }
};

// A QCoreApplication is enough, as nothing here needs a display. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestForecastAnswer)
#include "test_forecast_answer.moc"
