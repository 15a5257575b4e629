// SPDX-License-Identifier: GPL-3.0-or-later
// How a forecast address names a place and a day range: the coordinates text written and read
// back, the address of today's forecast, and the day ranges the menu goes to and the service reads.
#include <QTest>
#include <climits>
#include <clocale>
#include <cmath>
#include <optional>
#include <string>

#include "places/coordinates.h"
#include "places/day_range.h"
#include "places/forecast_address.h"

Q_DECLARE_METATYPE(std::string)

class TestPlaces final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void coordinatesText_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<std::string>("text");
        QTest::newRow("Moscow") << 55.7558 << 37.6173 << std::string("55.7558,37.6173");
        QTest::newRow("whole degrees") << 41.0 << 2.0 << std::string("41.0000,2.0000");
        QTest::newRow("rounded") << -33.86786 << 151.20732 << std::string("-33.8679,151.2073");
        QTest::newRow("negative zero") << -0.0 << -0.00004 << std::string("0.0000,0.0000");
        QTest::newRow("poles and date line") << 90.0 << -180.0 << std::string("90.0000,-180.0000");
        QTest::newRow("other pole, other side")
            << -90.0 << 180.0 << std::string("-90.0000,180.0000");
        QTest::newRow("carried into the degrees")
            << 9.99996 << -179.99995 << std::string("10.0000,-180.0000");
        // 55.03125 is exactly halfway: away from zero, as the playlists have always had it.
        QTest::newRow("exact half") << 55.03125 << -37.03125 << std::string("55.0313,-37.0313");
        // The binary value of 89.99995 lies just below the half, that of 0.00005 just above.
        QTest::newRow("just below a half")
            << 89.99995 << 120.94245 << std::string("89.9999,120.9424");
        QTest::newRow("just above a half") << -0.00005 << 1.00005 << std::string("-0.0001,1.0001");
    }

    void coordinatesText() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(std::string, text);
        QCOMPARE(places::coordinatesText(latitude, longitude), text);
        QCOMPARE(places::degreesText(latitude) + ',' + places::degreesText(longitude), text);
        // Read back, the text names the same place again.
        const std::optional<places::Coordinates> read = places::parseCoordinates(text);
        QVERIFY(read.has_value());
        QCOMPARE(places::coordinatesText(read->latitude, read->longitude), text);
    }

    // A locale whose decimal point is a comma writes the same text.
    void coordinatesTextIgnoresTheLocale() {
        const std::string before = std::setlocale(LC_NUMERIC, nullptr);
        if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") == nullptr) {
            QSKIP("no Russian locale here");
        }
        const std::string text = places::coordinatesText(55.7558, -37.6173);
        const std::string point = std::localeconv()->decimal_point;
        std::setlocale(LC_NUMERIC, before.c_str());
        QCOMPARE(point, std::string(","));
        QCOMPARE(text, std::string("55.7558,-37.6173"));
    }

    void exactCoordinatesText() {
        QCOMPARE(places::exactCoordinatesText(55.7558, 37.6173), std::string("55.7558,37.6173"));
        QCOMPARE(places::exactCoordinatesText(-90, 0.5), std::string("-90,0.5"));
        const auto read = places::parseCoordinates(places::exactCoordinatesText(54.19609, 1e-10));
        QVERIFY(read.has_value());
        QCOMPARE(read->latitude, 54.19609);
        QCOMPARE(read->longitude, 1e-10);
    }

    void parseCoordinates_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("Moscow") << std::string("55.7558,37.6173") << true << 55.7558 << 37.6173;
        QTest::newRow("no point") << std::string("55,-37") << true << 55.0 << -37.0;
        QTest::newRow("the ends of the Earth") << std::string("-90,180") << true << -90.0 << 180.0;
        QTest::newRow("zeros ahead") << std::string("090.0,-005") << true << 90.0 << -5.0;
        QTest::newRow("twelve decimals")
            << std::string("1.123456789012,2") << true << 1.123456789012 << 2.0;
        QTest::newRow("empty") << std::string() << false << 0.0 << 0.0;
        QTest::newRow("one number") << std::string("55.7558") << false << 0.0 << 0.0;
        QTest::newRow("no longitude") << std::string("55.7558,") << false << 0.0 << 0.0;
        QTest::newRow("no latitude") << std::string(",37.6173") << false << 0.0 << 0.0;
        QTest::newRow("three numbers") << std::string("1,2,3") << false << 0.0 << 0.0;
        QTest::newRow("semicolon") << std::string("1;2") << false << 0.0 << 0.0;
        QTest::newRow("plus") << std::string("+1,2") << false << 0.0 << 0.0;
        QTest::newRow("two minus signs") << std::string("--1,2") << false << 0.0 << 0.0;
        QTest::newRow("exponent") << std::string("1e1,2") << false << 0.0 << 0.0;
        QTest::newRow("hexadecimal") << std::string("0x1,2") << false << 0.0 << 0.0;
        QTest::newRow("infinity") << std::string("inf,0") << false << 0.0 << 0.0;
        QTest::newRow("not a number") << std::string("nan,0") << false << 0.0 << 0.0;
        QTest::newRow("blank ahead") << std::string(" 1,2") << false << 0.0 << 0.0;
        QTest::newRow("blank after") << std::string("1,2 ") << false << 0.0 << 0.0;
        QTest::newRow("point without decimals") << std::string("1.,2") << false << 0.0 << 0.0;
        QTest::newRow("point first") << std::string(".5,2") << false << 0.0 << 0.0;
        QTest::newRow("two points") << std::string("1.2.3,4") << false << 0.0 << 0.0;
        QTest::newRow("decimal comma") << std::string("55,7558,37,6173") << false << 0.0 << 0.0;
        QTest::newRow("thirteen decimals")
            << std::string("1.1234567890123,2") << false << 0.0 << 0.0;
        QTest::newRow("four digits") << std::string("0100,2") << false << 0.0 << 0.0;
        QTest::newRow("beyond the pole") << std::string("90.0000001,0") << false << 0.0 << 0.0;
        QTest::newRow("beyond the date line") << std::string("0,-180.0001") << false << 0.0 << 0.0;
    }

    void parseCoordinates() {
        QFETCH(std::string, text);
        QFETCH(bool, read);
        const std::optional<places::Coordinates> place = places::parseCoordinates(text);
        QCOMPARE(place.has_value(), read);
        if (place) {
            QFETCH(double, latitude);
            QFETCH(double, longitude);
            QCOMPARE(place->latitude, latitude);
            QCOMPARE(place->longitude, longitude);
        }
    }

    void negativeZeroReadsAsZero() {
        const auto place = places::parseCoordinates("-0,-0.0");
        QVERIFY(place.has_value());
        QVERIFY(!std::signbit(place->latitude));
        QVERIFY(!std::signbit(place->longitude));
    }

    void forecastAddress() {
        QCOMPARE(places::forecastAddress(55.7558, 37.6173, 47380),
                 std::string("http://127.0.0.1:47380/55.7558,37.6173/0.mp3"));
        QCOMPARE(places::forecastAddress(-0.00001, 180, 8080),
                 std::string("http://127.0.0.1:8080/0.0000,180.0000/0.mp3"));
    }

    void coordinatesOfAddress_data() {
        QTest::addColumn<std::string>("address");
        QTest::addColumn<std::string>("coordinates");
        QTest::newRow("today") << std::string("http://127.0.0.1:47380/55.7558,37.6173/0.mp3")
                               << std::string("55.7558,37.6173");
        QTest::newRow("as written, another range")
            << std::string("http://127.0.0.1:47380/55.75,37.6/3.mp3") << std::string("55.75,37.6");
        QTest::newRow("a path alone") << std::string("/-90,180/0.mp3") << std::string("-90,180");
        QTest::newRow("no other address") << std::string("http://h/w/msk0.mp3") << std::string();
        QTest::newRow("no coordinates") << std::string("http://h/1.2.3,4/0.mp3") << std::string();
        QTest::newRow("off the Earth") << std::string("http://h/91,0/0.mp3") << std::string();
        QTest::newRow("one slash") << std::string("55.7558,37.6173/0.mp3") << std::string();
        QTest::newRow("empty") << std::string() << std::string();
    }

    void coordinatesOfAddress() {
        QFETCH(std::string, address);
        QFETCH(std::string, coordinates);
        QCOMPARE(places::coordinatesOfAddress(address), coordinates);
    }

    void forecastTextAddress_data() {
        QTest::addColumn<std::string>("sound");
        QTest::addColumn<std::string>("text");
        QTest::newRow("the service's")
            << std::string("http://127.0.0.1:47380/55.7558,37.6173/3.mp3")
            << std::string("http://127.0.0.1:47380/55.7558,37.6173/3.txt");
        QTest::newRow("any server's") << std::string("https://example.org/w/msk0.mp3")
                                      << std::string("https://example.org/w/msk0.txt");
        QTest::newRow("capitals") << std::string("http://h/MSK0.MP3")
                                  << std::string("http://h/MSK0.txt");
        QTest::newRow("a query after it") << std::string("http://h/0.mp3?day=1") << std::string();
        QTest::newRow("another kind") << std::string("http://h/0.ogg") << std::string();
        QTest::newRow("the ending alone") << std::string(".mp3") << std::string();
        QTest::newRow("empty") << std::string() << std::string();
    }

    void forecastTextAddress() {
        QFETCH(std::string, sound);
        QFETCH(std::string, text);
        QCOMPARE(places::forecastTextAddress(sound), text);
    }

    void dayRanges_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("0") << 0 << 1 << 2;
        QTest::newRow("1") << 1 << 3 << 5;
        QTest::newRow("2") << 2 << 6 << 7;
        QTest::newRow("3") << 3 << 8 << 10;
        QTest::newRow("4") << 4 << 10 << 12;
        QTest::newRow("5") << 5 << 13 << 14;
        QTest::newRow("6") << 6 << 0 << 0;
        QTest::newRow("-1") << -1 << 0 << 0;
        QTest::newRow("INT_MIN") << INT_MIN << 0 << 0;
    }

    void dayRanges() {
        QFETCH(int, number);
        QFETCH(int, first);
        QFETCH(int, last);
        const std::optional<places::DayRange> range = places::dayRange(number);
        QCOMPARE(range.has_value(), first != 0);
        if (range) {
            QCOMPARE(range->first, first);
            QCOMPARE(range->last, last);
        }
    }

    void dayRangeOfFile_data() {
        QTest::addColumn<std::string>("file");
        QTest::addColumn<int>("number");  // -1: none
        QTest::newRow("today") << std::string("0.mp3") << 0;
        QTest::newRow("days 13-14") << std::string("5.mp3") << 5;
        QTest::newRow("no such range") << std::string("6.mp3") << -1;
        QTest::newRow("two digits") << std::string("00.mp3") << -1;
        QTest::newRow("a letter") << std::string("a.mp3") << -1;
        QTest::newRow("capitals") << std::string("1.MP3") << -1;
        QTest::newRow("another ending") << std::string("1.ogg") << -1;
        QTest::newRow("blank after") << std::string("1.mp3 ") << -1;
        QTest::newRow("empty") << std::string() << -1;
        QTest::newRow("the text") << std::string("1.txt") << -1;
    }

    void dayRangeOfFile() {
        QFETCH(std::string, file);
        QFETCH(int, number);
        QCOMPARE(places::dayRangeOfFile(file).value_or(-1), number);
    }

    // A range's text beside its sound.
    void textFiles() {
        QCOMPARE(places::dayRangeFile(3, places::kTextEnding), std::string("3.txt"));
        QCOMPARE(places::dayRangeOfFile("3.txt", places::kTextEnding).value_or(-1), 3);
        QCOMPARE(places::dayRangeOfFile("6.txt", places::kTextEnding).value_or(-1), -1);
        QCOMPARE(places::dayRangeOfFile("3.mp3", places::kTextEnding).value_or(-1), -1);
    }

    void dayRangeAddress_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<int>("digit");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("days 3-5") << QByteArray("http://h/w/msk0.mp3") << 1
                                  << QByteArray("http://h/w/msk1.mp3");
        QTest::newRow("days 13-14")
            << QByteArray("http://h/w/msk0.mp3") << 5 << QByteArray("http://h/w/msk5.mp3");
        QTest::newRow("other ending")
            << QByteArray("http://h/w/msk.ogg") << 2 << QByteArray("http://h/w/ms2.mp3");
        QTest::newRow("blanks after count among the five")
            << QByteArray("http://h/msk0.mp3  ") << 3 << QByteArray("http://h/msk0.3.mp3");
        QTest::newRow("blanks before kept")
            << QByteArray("  http://h/a0.mp3") << 4 << QByteArray("  http://h/a4.mp3");
        QTest::newRow("six characters") << QByteArray("ab.mp3") << 4 << QByteArray("a4.mp3");
        QTest::newRow("five characters") << QByteArray("a.mp3") << 1 << QByteArray("1.mp3");
        QTest::newRow("two characters") << QByteArray("ab") << 2 << QByteArray("2.mp3");
        QTest::newRow("empty address") << QByteArray() << 5 << QByteArray("5.mp3");
    }

    void dayRangeAddress() {
        QFETCH(QByteArray, address);
        QFETCH(int, digit);
        QFETCH(QByteArray, expected);

        QCOMPARE(QByteArray::fromStdString(places::dayRangeAddress(address.toStdString(), digit)),
                 expected);
    }

    // Each range the menu goes to from a playlist's address is the range the service reads there.
    void menuAndServiceAgree() {
        const std::string today = places::forecastAddress(-33.86786, 151.20732, 47380);
        for (int number = 0; number <= 5; ++number) {
            const std::string address = places::dayRangeAddress(today, number);
            QCOMPARE(places::dayRangeOfFile(address.substr(address.rfind('/') + 1)).value_or(-1),
                     number);
            QCOMPARE(places::coordinatesOfAddress(address), std::string("-33.8679,151.2073"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlaces)
#include "test_places.moc"
