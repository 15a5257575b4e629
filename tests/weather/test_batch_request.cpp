// SPDX-License-Identifier: GPL-3.0-or-later
// The forecasts of many places in one request against a fake Open-Meteo on 127.0.0.1: the query
// with its lists of coordinates, the answer's entries given to their places in order, a place
// whose entry holds no forecast, an answer that leaves a place out, a request refused (429, 500);
// and the calls that Open-Meteo counts for a request.
#include <QJsonArray>
#include <QTest>

#include "support/open_meteo_fake.h"
#include "weather/batch_request.h"

Q_DECLARE_METATYPE(weather::FetchError)

namespace {

constexpr std::int64_t kNow = 1797660000;  // 19 December 2026, 06:00 UTC
const QString kForecast = QStringLiteral("v1/forecast");
const QDate kToday(2026, 12, 19);

// Moscow, Saint Petersburg, Sydney: each place's answer tells itself by its offset from UTC.
const std::vector<weather::Place> kPlaces = {
    {55.7558, 37.6173}, {59.9386, 30.3141}, {-33.86786, 151.20732}};
const QStringList kQueried = {QStringLiteral("55.7558,37.6173"), QStringLiteral("59.9386,30.3141"),
                              QStringLiteral("-33.8679,151.2073")};
const QList<int> kOffsets = {10800, 7200, 39600};

weather::SourceOptions quick() {
    weather::SourceOptions options;
    options.connectTimeout = std::chrono::seconds(2);
    options.totalTimeout = std::chrono::seconds(5);
    return options;
}

}  // namespace

class TestBatchRequest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void query() {
        const OpenMeteoFake fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorString()));
        QVERIFY(fake.setAnswer(kForecast, answerBytes(openMeteoForecast(kToday, 16))));
        const weather::BatchAnswer answer =
            weather::fetchForecasts(fake.base(), kPlaces, quick(), kNow);
        QCOMPARE(answer.results.size(), kPlaces.size());
        QCOMPARE(fake.queries(kForecast),
                 QStringList{QStringLiteral(
                     "latitude=55.7558,59.9386,-33.8679&longitude=37.6173,30.3141,151.2073"
                     "&hourly=temperature_2m,precipitation,precipitation_probability,weather_code,"
                     "wind_speed_10m,wind_direction_10m,wind_gusts_10m"
                     "&current=temperature_2m,weather_code,wind_speed_10m,wind_direction_10m"
                     "&wind_speed_unit=ms&timezone=auto&forecast_days=15")});
        for (const weather::ForecastResult& result : answer.results) {
            QVERIFY(result.fresh);
            QCOMPARE(result.forecast->fetchedAt, kNow);
            QCOMPARE(result.forecast->hours.size(), std::size_t{16} * 24);
        }
    }

    // Each place gets the entry in its own place of the list; what fails, fails for the place
    // it is given to, or for all when the list can't be matched to the places.
    void answers_data() {
        QTest::addColumn<int>("place");         // the place whose entry is changed; -1: none
        QTest::addColumn<QByteArray>("entry");  // its entry; empty: left out
        QTest::addColumn<int>("status");        // or the status the request is answered with
        QTest::addColumn<QList<int>>("fresh");  // the places with a forecast
        QTest::addColumn<weather::FetchError>("error");  // the others'
        QTest::addColumn<QString>("why");
        using weather::FetchError;
        QTest::newRow("every place")
            << -1 << QByteArray() << 0 << QList<int>{0, 1, 2} << FetchError::None << QString();
        QTest::newRow("one entry without hours")
            << 1 << QByteArray(R"({"latitude":59.94,"longitude":30.31,"hourly":{}})") << 0
            << QList<int>{0, 2} << FetchError::BadAnswer << "no hours in the answer";
        QTest::newRow("one entry null")
            << 2 << QByteArray("null") << 0 << QList<int>{0, 1} << FetchError::BadAnswer
            << "the place's entry is no JSON object";
        QTest::newRow("one entry the service's error")
            << 0 << answerBytes(openMeteoError(QStringLiteral("No data"))) << 0 << QList<int>{1, 2}
            << FetchError::ServiceError << "the service refused: No data";
        QTest::newRow("one place left out")
            << 1 << QByteArray("") << 0 << QList<int>{} << FetchError::BadAnswer
            << "the answer holds 2 forecasts for 3 places";
        QTest::newRow("too many requests")
            << 1 << QByteArray() << 429 << QList<int>{} << FetchError::ServiceError << QString();
        QTest::newRow("server error")
            << 0 << QByteArray() << 500 << QList<int>{} << FetchError::ServiceError << QString();
    }
    void answers() {
        QFETCH(int, place);
        QFETCH(QByteArray, entry);
        QFETCH(int, status);
        QFETCH(QList<int>, fresh);
        QFETCH(weather::FetchError, error);
        QFETCH(QString, why);
        const OpenMeteoFake fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorString()));
        QVERIFY(fake.setAnswer(kForecast, answerBytes(openMeteoForecast(kToday, 16))));
        for (qsizetype i = 0; i < kQueried.size(); ++i) {
            QVERIFY(
                fake.setPlaceAnswer(kForecast, kQueried.at(i),
                                    answerBytes(openMeteoForecast(kToday, 16, kOffsets.at(i)))));
        }
        if (status != 0) {
            QVERIFY(fake.setPlaceStatus(kForecast, kQueried.at(place), status));
        } else if (place >= 0) {
            QVERIFY(fake.setPlaceAnswer(kForecast, kQueried.at(place), entry));
        }

        const weather::BatchAnswer answer =
            weather::fetchForecasts(fake.base(), kPlaces, quick(), kNow);
        QCOMPARE(answer.status, status == 0 ? 200L : long{status});
        QCOMPARE(answer.results.size(), kPlaces.size());
        for (int i = 0; i < static_cast<int>(kPlaces.size()); ++i) {
            const weather::ForecastResult& result = answer.results[static_cast<std::size_t>(i)];
            if (fresh.contains(i)) {
                QVERIFY(result.fresh);
                QCOMPARE(result.forecast->utcOffsetSeconds, kOffsets.at(i));
            } else {
                QVERIFY(!result.forecast);
                QVERIFY2(result.error == error, result.reason.c_str());
                if (!why.isEmpty()) {
                    QCOMPARE(QString::fromStdString(result.reason), why);
                }
            }
        }
    }

    // One place is answered with one object, as Open-Meteo answers a single coordinate.
    void onePlace() {
        const OpenMeteoFake fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorString()));
        QVERIFY(fake.setAnswer(kForecast, answerBytes(openMeteoForecast(kToday, 16, 39600))));
        const weather::BatchAnswer answer =
            weather::fetchForecasts(fake.base(), {kPlaces.back()}, quick(), kNow);
        QCOMPARE(answer.results.size(), std::size_t{1});
        QVERIFY(answer.results.front().fresh);
        QCOMPARE(answer.results.front().forecast->utcOffsetSeconds, 39600);
        QCOMPARE(fake.queries(kForecast).front().section(u'&', 0, 1),
                 QStringLiteral("latitude=-33.8679&longitude=151.2073"));
    }

    void noServer() {
        const weather::BatchAnswer answer =
            weather::fetchForecasts(closedBaseAddress(), kPlaces, quick(), kNow);
        QCOMPARE(answer.status, 0L);
        QCOMPARE(answer.results.size(), kPlaces.size());
        for (const weather::ForecastResult& result : answer.results) {
            QVERIFY2(result.error == weather::FetchError::CannotConnect, result.reason.c_str());
        }
    }

    // Open-Meteo's own examples: 15 variables for 2 weeks count 1.5 calls, for 4 weeks 3.0; a
    // place counts at least one.
    void weightedCalls_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("calls");
        const QString ours = QString::fromStdString(weather::forecastQuery("55.7558", "37.6173"));
        QTest::newRow("ours: 11 hourly and current variables, 15 days")
            << ours << 1 << 1.1 * 15 / 14;
        QTest::newRow("ours for the world") << ours << 4231 << 4231 * 1.1 * 15 / 14;
        const QString fifteen = QStringLiteral(
            "latitude=1&longitude=2&hourly=a,b,c,d,e,f,g,h,i,j&daily=k,l,m,n,o&forecast_days=");
        QTest::newRow("15 variables, 14 days") << fifteen + "14" << 1 << 1.5;
        QTest::newRow("15 variables, 28 days") << fifteen + "28" << 1 << 3.0;
        QTest::newRow("15 variables, 7 days") << fifteen + "7" << 2 << 3.0;
        QTest::newRow("17 variables, 16 days: hourly, daily and current")
            << "latitude=1&longitude=2&hourly=a,b,c,d,e,f&daily=g,h,i,j,k,l,m"
               "&current=n,o,p,q&forecast_days=16"
            << 100 << 100 * 1.7 * 16 / 14;
        QTest::newRow("3 variables, no days named")
            << "latitude=1&longitude=2&hourly=a,b,c" << 3 << 3.0;
    }
    void weightedCalls() {
        QFETCH(QString, query);
        QFETCH(int, places);
        QFETCH(double, calls);
        QCOMPARE(weather::weightedCalls(query.toStdString(), static_cast<std::size_t>(places)),
                 calls);
    }
};

QTEST_GUILESS_MAIN(TestBatchRequest)
#include "test_batch_request.moc"
