// SPDX-License-Identifier: GPL-3.0-or-later
// The forecast service's request paths: what is a forecast address, what is a bad place and what
// is no forecast at all.
#include <QTest>
#include <string>
#include <variant>

#include "service/forecast_path.h"

// Runs tables of request addresses through service::parseForecastPath and checks which of three
// outcomes each one gets: a place with a range number, a bad place, or no forecast address. kindOf
// turns the parsed variant into the word a row expects, so one test body serves accepted and
// refused addresses alike. An accepted address is then written back with forecastPathText, which
// holds the parser and the writer to agree. Paths travel as std::string, declared to Qt's
// meta-types at global scope as the macro needs, so a row can even carry a NUL byte.
Q_DECLARE_METATYPE(std::string)

namespace {

// "ok", "bad place" or "not found".
QString kindOf(const std::variant<service::ForecastPath, service::PathError>& parsed) {
    if (std::holds_alternative<service::ForecastPath>(parsed)) {
        return QStringLiteral("ok");
    }
    // The variant holds a PathError here, so std::get does not throw; an error other than BadPlace
    // reads as "not found".
    return std::get<service::PathError>(parsed) == service::PathError::BadPlace
               ? QStringLiteral("bad place")
               : QStringLiteral("not found");
}

}  // namespace

// Qt Test calls a _data slot first, then runs the slot named like it once for each row.
class TestForecastPath final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // A row fills the five columns in the order they are added. The zeros of a refused row are
    // only filling, as paths() reads the last three columns for accepted rows alone.
    void paths_data() {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<int>("number");
        const auto ok = QStringLiteral("ok");
        const auto bad = QStringLiteral("bad place");
        const auto none = QStringLiteral("not found");
        QTest::newRow("Moscow today")
            << std::string("/55.7558,37.6173/0.mp3") << ok << 55.7558 << 37.6173 << 0;
        QTest::newRow("last range")
            << std::string("/55.7558,37.6173/5.mp3") << ok << 55.7558 << 37.6173 << 5;
        QTest::newRow("south west, integers")
            << std::string("/-33,-70/2.mp3") << ok << -33.0 << -70.0 << 2;
        // The limits belong to the range: -90 and 180 are taken, 90.0001 and -180.5 below are not.
        QTest::newRow("the corners") << std::string("/-90,180/1.mp3") << ok << -90.0 << 180.0 << 1;
        QTest::newRow("minus zero") << std::string("/-0,-0.0/3.mp3") << ok << 0.0 << 0.0 << 3;
        // Twelve decimals still pass; thirteen below make a bad place although the value lies well
        // inside the range.
        QTest::newRow("twelve decimals")
            << std::string("/1.000000000001,2/4.mp3") << ok << 1.000000000001 << 2.0 << 4;
        QTest::newRow("latitude past the pole")
            << std::string("/90.0001,0/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("longitude past 180")
            << std::string("/0,-180.5/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("one number") << std::string("/55.7558/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("three numbers") << std::string("/1,2,3/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("words") << std::string("/moscow,russia/0.mp3") << bad << 0.0 << 0.0 << 0;
        // The notation is judged before the value: 5e1 would be 50 and 0x10 would be 16, both in
        // range, yet they are refused like the plus sign.
        QTest::newRow("plus sign") << std::string("/+55,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("exponent") << std::string("/5e1,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("hexadecimal") << std::string("/0x10,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("infinity") << std::string("/inf,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("not a number") << std::string("/nan,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("blank") << std::string("/55, 37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("bare point") << std::string("/55.,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("point first") << std::string("/.5,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        // Decimal commas give four parts where a place has two, so this must not be read as 55 and
        // 7558.
        QTest::newRow("decimal comma")
            << std::string("/55,7558,37,6173/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("thirteen decimals")
            << std::string("/1.0000000000001,2/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("leading digits") << std::string("/0055,37/0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("dot dot as place") << std::string("/..,../0.mp3") << bad << 0.0 << 0.0 << 0;
        QTest::newRow("empty place") << std::string("//0.mp3") << bad << 0.0 << 0.0 << 0;
        // The length is given because a constructor from the bare literal would stop at the NUL
        // and test just "/55"; 13 counts the NUL as one character.
        QTest::newRow("NUL byte") << std::string("/55\0,37/0.mp3", 13) << bad << 0.0 << 0.0 << 0;
        // From here the place is good but the rest of the address is not, or there is no place at
        // all. Range 5 is the last, and 00 is no second spelling of 0.
        QTest::newRow("number 6") << std::string("/55,37/6.mp3") << none << 0.0 << 0.0 << 0;
        QTest::newRow("number -1") << std::string("/55,37/-1.mp3") << none << 0.0 << 0.0 << 0;
        QTest::newRow("number 00") << std::string("/55,37/00.mp3") << none << 0.0 << 0.0 << 0;
        QTest::newRow("another ending") << std::string("/55,37/0.wav") << none << 0.0 << 0.0 << 0;
        QTest::newRow("capital ending") << std::string("/55,37/0.MP3") << none << 0.0 << 0.0 << 0;
        QTest::newRow("extra part") << std::string("/55,37/0.mp3/x") << none << 0.0 << 0.0 << 0;
        QTest::newRow("part in front") << std::string("/x/55,37/0.mp3") << none << 0.0 << 0.0 << 0;
        QTest::newRow("dot dot in front")
            << std::string("/../55,37/0.mp3") << none << 0.0 << 0.0 << 0;
        QTest::newRow("trailing slash") << std::string("/55,37/0.mp3/") << none << 0.0 << 0.0 << 0;
        QTest::newRow("root") << std::string("/") << none << 0.0 << 0.0 << 0;
        QTest::newRow("empty") << std::string() << none << 0.0 << 0.0 << 0;
        QTest::newRow("no slash") << std::string("55,37/0.mp3") << none << 0.0 << 0.0 << 0;
        QTest::newRow("favicon") << std::string("/favicon.ico") << none << 0.0 << 0.0 << 0;
    }
    void paths() {
        QFETCH(std::string, path);
        QFETCH(QString, kind);
        const auto parsed = service::parseForecastPath(path);
        // QCOMPARE leaves the function on a mismatch, so the branch below is entered only by rows
        // that expect "ok".
        QCOMPARE(kindOf(parsed), kind);
        if (const auto* forecast = std::get_if<service::ForecastPath>(&parsed)) {
            QFETCH(double, latitude);
            QFETCH(double, longitude);
            QFETCH(int, number);
            QCOMPARE(forecast->latitude, latitude);
            QCOMPARE(forecast->longitude, longitude);
            QCOMPARE(forecast->number, number);
            // The shortest form names the same forecast.
            const std::string again = service::forecastPathText(*forecast);
            const auto reread = service::parseForecastPath(again);
            QVERIFY2(std::holds_alternative<service::ForecastPath>(reread), again.c_str());
            QCOMPARE(std::get<service::ForecastPath>(reread).latitude, latitude);
            QCOMPARE(std::get<service::ForecastPath>(reread).longitude, longitude);
        }
    }

    void shortestForm() {
        // Without the fourth value the address ends in .mp3, with true in .txt; -2 is written
        // without a point or zeros.
        QCOMPARE(service::forecastPathText({1.25, -2, 4}), std::string("/1.25,-2/4.mp3"));
        QCOMPARE(service::forecastPathText({1.25, -2, 4, true}), std::string("/1.25,-2/4.txt"));
    }

    // Beside each sound its text, "N.txt": the same places and numbers, the same faults.
    void textPaths_data() {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("text");
        QTest::newRow("days 8-10") << std::string("/55.7558,37.6173/3.txt") << "ok" << true;
        QTest::newRow("the sound") << std::string("/55.7558,37.6173/3.mp3") << "ok" << false;
        QTest::newRow("off the Earth") << std::string("/91,0/0.txt") << "bad place" << false;
        QTest::newRow("number 6") << std::string("/55,37/6.txt") << "not found" << false;
        QTest::newRow("both endings") << std::string("/55,37/0.txt.mp3") << "not found" << false;
        QTest::newRow("capitals") << std::string("/55,37/0.TXT") << "not found" << false;
    }
    void textPaths() {
        QFETCH(std::string, path);
        QFETCH(QString, kind);
        QFETCH(bool, text);
        const auto parsed = service::parseForecastPath(path);
        QCOMPARE(kindOf(parsed), kind);
        if (const auto* forecast = std::get_if<service::ForecastPath>(&parsed)) {
            QCOMPARE(forecast->text, text);
            // Accepted rows of this table must use range 3 and be in the shortest form already:
            // the number is fixed here, and the written address is compared with the path as it
            // came.
            QCOMPARE(forecast->number, 3);
            QCOMPARE(service::forecastPathText(*forecast), path);
        }
    }
};

QTEST_GUILESS_MAIN(TestForecastPath)
#include "test_forecast_path.moc"
