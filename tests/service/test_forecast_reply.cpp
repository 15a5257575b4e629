// SPDX-License-Identifier: GPL-3.0-or-later
// What the service says for a forecast address: the range's days counted from the place's own
// today (also when the forecast was fetched on an earlier day), the age of an old forecast, why
// there is none, and the finished MP3s it keeps.
#include <QTest>
#include <chrono>
#include <string>
#include <vector>

#include "places/day_range.h"
#include "service/forecast_reply.h"
#include "service/mp3_cache.h"
#include "voice/forecast_text.h"

Q_DECLARE_METATYPE(weather::FetchError)
Q_DECLARE_METATYPE(voice::Failure)

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kFirstMidnightUtc = 1797638400;  // 19 December 2026, 00:00 UTC

// Sixteen days from 19 December 2026, each with temperatures of its own.
weather::PlaceForecast forecast(int utcOffsetSeconds) {
    weather::PlaceForecast place;
    place.utcOffsetSeconds = utcOffsetSeconds;
    place.fetchedAt = kFirstMidnightUtc + 6 * kHour;
    for (int i = 0; i < 16; ++i) {
        const int day = 19 + i;
        weather::DayForecast forecastDay;
        forecastDay.date =
            day <= 31 ? weather::Date{2026, 12, day} : weather::Date{2027, 1, day - 31};
        forecastDay.weatherCode = i % 2 == 0 ? 3 : 71;
        forecastDay.temperatureMin = -10.0 + i;
        forecastDay.temperatureMax = -4.0 + 2 * i;
        forecastDay.windSpeedMax = 1.0 + i;
        forecastDay.windDirection = (i * 40) % 360;
        place.days.push_back(forecastDay);
    }
    return place;
}

weather::ForecastResult fresh(const weather::PlaceForecast& place) {
    weather::ForecastResult result;
    result.forecast = place;
    result.fresh = true;
    return result;
}

}  // namespace

class TestForecastReply final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void localDate_data() {
        QTest::addColumn<qint64>("utc");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("day");
        QTest::newRow("Moscow morning") << qint64{kFirstMidnightUtc + 6 * kHour} << 10800 << 19;
        QTest::newRow("Moscow, after its midnight")
            << qint64{kFirstMidnightUtc - kHour} << 10800 << 19;
        QTest::newRow("Moscow, before its midnight")
            << qint64{kFirstMidnightUtc - 3 * kHour - 1} << 10800 << 18;
        QTest::newRow("New York, evening before")
            << qint64{kFirstMidnightUtc + 3 * kHour} << -18000 << 18;
        QTest::newRow("Kiritimati, a day ahead")
            << qint64{kFirstMidnightUtc + 11 * kHour} << 50400 << 20;
    }
    void localDate() {
        QFETCH(qint64, utc);
        QFETCH(int, offset);
        QFETCH(int, day);
        const weather::Date date = service::localDate(utc, offset);
        QCOMPARE(date.year, 2026);
        QCOMPARE(date.month, 12);
        QCOMPARE(date.day, day);
    }

    // Each range's days, by the place's today: the fetch day, or a later one while a forecast
    // fetched on an earlier day is still read.
    void rangeDays_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("first");  // index of the first day read, in the forecast
        QTest::addColumn<int>("count");
        const qint64 morning = kFirstMidnightUtc + 6 * kHour;
        QTest::newRow("0: today and tomorrow") << 0 << morning << 10800 << 0 << 2;
        QTest::newRow("1: days 3-5") << 1 << morning << 10800 << 2 << 3;
        QTest::newRow("2: days 6-7") << 2 << morning << 10800 << 5 << 2;
        QTest::newRow("3: days 8-10") << 3 << morning << 10800 << 7 << 3;
        QTest::newRow("4: days 10-12") << 4 << morning << 10800 << 9 << 3;
        QTest::newRow("5: days 13-14") << 5 << morning << 10800 << 12 << 2;
        QTest::newRow("0, fetched yesterday") << 0 << qint64{morning + kDay} << 10800 << 1 << 2;
        QTest::newRow("5, fetched two days ago")
            << 5 << qint64{morning + 2 * kDay} << 10800 << 14 << 2;
        QTest::newRow("0, the place's new day")
            << 0 << qint64{kFirstMidnightUtc + kDay - kHour} << 10800 << 1 << 2;
        // West of UTC it is still the 18th, which the forecast lacks: tomorrow only.
        QTest::newRow("0, the place's day before")
            << 0 << qint64{kFirstMidnightUtc + kHour} << -18000 << 0 << 1;
    }
    void rangeDays() {
        QFETCH(int, number);
        QFETCH(qint64, now);
        QFETCH(int, offset);
        QFETCH(int, first);
        QFETCH(int, count);
        const weather::PlaceForecast place = forecast(offset);
        const service::Reply reply = service::composeReply(fresh(place), number, now);
        const std::vector<weather::DayForecast> days(place.days.begin() + first,
                                                     place.days.begin() + first + count);
        QCOMPARE(reply.text, voice::forecastText(days));
        const auto range = places::dayRange(number);
        QCOMPARE(reply.firstDay, range->first);
        QCOMPARE(reply.lastDay, range->last);
        QVERIFY(!reply.version.empty());
    }

    void daysPastTheForecast() {
        weather::PlaceForecast place = forecast(10800);
        place.days.resize(4);
        const service::Reply reply =
            service::composeReply(fresh(place), 2, kFirstMidnightUtc + 6 * kHour);
        QCOMPARE(reply.text, voice::failureText(voice::Failure::NoDays));
        QVERIFY(reply.version.empty());
    }

    void oldForecastSaysItsAge() {
        weather::ForecastResult result = fresh(forecast(10800));
        result.fresh = false;
        result.error = weather::FetchError::CannotConnect;
        const service::Reply old = service::composeReply(result, 0, kFirstMidnightUtc + kDay);
        const service::Reply current =
            service::composeReply(fresh(*result.forecast), 0, kFirstMidnightUtc + kDay);
        QCOMPARE(old.text,
                 voice::staleNotice(result.forecast->fetchedAt, 10800) + " " + current.text);
        QVERIFY(old.version != current.version);  // one MP3 is not kept for the other
    }

    void noForecast_data() {
        QTest::addColumn<weather::FetchError>("error");
        QTest::addColumn<voice::Failure>("failure");
        QTest::newRow("cannot connect")
            << weather::FetchError::CannotConnect << voice::Failure::NoConnection;
        QTest::newRow("timed out") << weather::FetchError::TimedOut << voice::Failure::TimedOut;
        QTest::newRow("error status")
            << weather::FetchError::ServiceError << voice::Failure::ServiceError;
        QTest::newRow("bad answer") << weather::FetchError::BadAnswer << voice::Failure::BadAnswer;
    }
    void noForecast() {
        QFETCH(weather::FetchError, error);
        QFETCH(voice::Failure, failure);
        weather::ForecastResult result;
        result.error = error;
        result.reason = "why";
        for (int number = 0; number <= 5; ++number) {
            const service::Reply reply = service::composeReply(result, number, kFirstMidnightUtc);
            QCOMPARE(reply.text, voice::failureText(failure));
            QVERIFY(reply.version.empty());
        }
    }

    // Data fetched anew, or read on a later day, is another version.
    void versions() {
        const weather::PlaceForecast place = forecast(10800);
        const std::int64_t now = kFirstMidnightUtc + 6 * kHour;
        const auto version = [&](const weather::PlaceForecast& p, std::int64_t at) {
            return service::composeReply(fresh(p), 1, at).version;
        };
        QCOMPARE(version(place, now), version(place, now + kHour));
        weather::PlaceForecast refetched = place;
        refetched.fetchedAt += kHour;
        QVERIFY(version(refetched, now) != version(place, now));
        QVERIFY(version(place, now + kDay) != version(place, now));
    }

    void cacheKeepsTheVersionAndItsBound() {
        service::Mp3Cache cache(10);
        cache.insert("/1,2/0.mp3", "v1", "abcd");
        cache.insert("/1,2/1.mp3", "v1", "efgh");
        QCOMPARE(*cache.find("/1,2/0.mp3", "v1"), std::string("abcd"));
        QVERIFY(cache.find("/1,2/0.mp3", "v2") == nullptr);
        // 0.mp3 was used last, so 1.mp3 goes to make room.
        cache.insert("/3,4/0.mp3", "v1", "ijkl");
        QVERIFY(cache.find("/1,2/1.mp3", "v1") == nullptr);
        QVERIFY(cache.find("/1,2/0.mp3", "v1") != nullptr);
        QVERIFY(cache.find("/3,4/0.mp3", "v1") != nullptr);
        // A new version replaces the old; one larger than the bound is not kept.
        cache.insert("/1,2/0.mp3", "v2", "mn");
        QVERIFY(cache.find("/1,2/0.mp3", "v1") == nullptr);
        QCOMPARE(*cache.find("/1,2/0.mp3", "v2"), std::string("mn"));
        cache.insert("/5,6/0.mp3", "v1", std::string(11, 'x'));
        QVERIFY(cache.find("/5,6/0.mp3", "v1") == nullptr);
        QVERIFY(cache.find("/3,4/0.mp3", "v1") != nullptr);
    }
};

QTEST_GUILESS_MAIN(TestForecastReply)
#include "test_forecast_reply.moc"
