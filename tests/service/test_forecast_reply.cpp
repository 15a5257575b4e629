// SPDX-License-Identifier: GPL-3.0-or-later
// What the service says for a forecast address: the range's days counted from the place's own
// today (also when the forecast was fetched on an earlier day), the age of an old forecast, why
// there is none, and the finished MP3s it keeps.
#include <QTest>
#include <chrono>
#include <string>
#include <utility>

#include "service/forecast_reply.h"
#include "service/mp3_cache.h"

Q_DECLARE_METATYPE(weather::FetchError)

using namespace Qt::StringLiterals;

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kFirstMidnightUtc = 1797638400;  // 19 December 2026, 00:00 UTC

// The day ranges of 0.mp3 ... 5.mp3, from the place's today as day 1.
constexpr std::pair<int, int> kRangeDays[] = {{1, 2}, {3, 5}, {6, 7}, {8, 10}, {10, 12}, {13, 14}};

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

// What the service says for each day of forecast(), read alone; no two days in a row are alike,
// so the days of a range are said one by one.
const QString kDaySentences[16] = {
    u"В субботу, девятнадцатого декабря: пасмурно, от минус десяти до минус четырёх градусов, северный ветер, один метр в секунду."_s,
    u"В воскресенье, двадцатого декабря: небольшой снег, от минус девяти до минус двух градусов, северо-восточный ветер, два метра в секунду."_s,
    u"В понедельник, двадцать первого декабря: пасмурно, от минус восьми до нуля градусов, восточный ветер, три метра в секунду."_s,
    u"Во вторник, двадцать второго декабря: небольшой снег, от минус семи до плюс двух градусов, юго-восточный ветер, четыре метра в секунду."_s,
    u"В среду, двадцать третьего декабря: пасмурно, от минус шести до плюс четырёх градусов, южный ветер, пять метров в секунду."_s,
    u"В четверг, двадцать четвёртого декабря: небольшой снег, от минус пяти до плюс шести градусов, южный ветер, шесть метров в секунду."_s,
    u"В пятницу, двадцать пятого декабря: пасмурно, от минус четырёх до плюс восьми градусов, юго-западный ветер, семь метров в секунду."_s,
    u"В субботу, двадцать шестого декабря: небольшой снег, от минус трёх до плюс десяти градусов, западный ветер, восемь метров в секунду."_s,
    u"В воскресенье, двадцать седьмого декабря: пасмурно, от минус двух до плюс двенадцати градусов, северо-западный ветер, девять метров в секунду."_s,
    u"В понедельник, двадцать восьмого декабря: небольшой снег, от минус одного до плюс четырнадцати градусов, северный ветер, десять метров в секунду."_s,
    u"Во вторник, двадцать девятого декабря: пасмурно, от нуля до плюс шестнадцати градусов, северо-восточный ветер, одиннадцать метров в секунду."_s,
    u"В среду, тридцатого декабря: небольшой снег, от плюс одного до плюс восемнадцати градусов, восточный ветер, двенадцать метров в секунду."_s,
    u"В четверг, тридцать первого декабря: пасмурно, от плюс двух до плюс двадцати градусов, юго-восточный ветер, тринадцать метров в секунду."_s,
    u"В пятницу, первого января: небольшой снег, от плюс трёх до плюс двадцати двух градусов, южный ветер, четырнадцать метров в секунду."_s,
    u"В субботу, второго января: пасмурно, от плюс четырёх до плюс двадцати четырёх градусов, южный ветер, пятнадцать метров в секунду."_s,
    u"В воскресенье, третьего января: небольшой снег, от плюс пяти до плюс двадцати шести градусов, юго-западный ветер, шестнадцать метров в секунду."_s,
};

// The sentences of count days from the forecast's day first (from 0), one after another.
QString sentencesOf(int first, int count) {
    QStringList sentences;
    for (int day = first; day < first + count; ++day) {
        sentences << kDaySentences[day];
    }
    return sentences.join(u' ');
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
        QCOMPARE(QString::fromStdString(reply.text), sentencesOf(first, count));
        QCOMPARE(reply.firstDay, kRangeDays[number].first);
        QCOMPARE(reply.lastDay, kRangeDays[number].second);
        QVERIFY(!reply.version.empty());
    }

    void daysPastTheForecast() {
        weather::PlaceForecast place = forecast(10800);
        place.days.resize(4);
        const service::Reply reply =
            service::composeReply(fresh(place), 2, kFirstMidnightUtc + 6 * kHour);
        QCOMPARE(QString::fromStdString(reply.text),
                 QStringLiteral("Прогноза на эти дни пока нет. Попробуйте позже."));
        QVERIFY(reply.version.empty());
    }

    void oldForecastSaysItsAge() {
        weather::ForecastResult result = fresh(forecast(10800));
        result.fresh = false;
        result.error = weather::FetchError::CannotConnect;
        const service::Reply old = service::composeReply(result, 0, kFirstMidnightUtc + kDay);
        const service::Reply current =
            service::composeReply(fresh(*result.forecast), 0, kFirstMidnightUtc + kDay);
        // Fetched at 9:00 on the 19th in Moscow; read at 3:00 on the 20th: the 20th and 21st.
        QCOMPARE(QString::fromStdString(old.text),
                 QStringLiteral("Прогноз от девятнадцатого декабря, девяти часов. Обновить его не "
                                "удалось. ") +
                     sentencesOf(1, 2));
        QCOMPARE(QString::fromStdString(current.text), sentencesOf(1, 2));
        QVERIFY(old.version != current.version);  // one MP3 is not kept for the other
    }

    void noForecast_data() {
        QTest::addColumn<weather::FetchError>("error");
        QTest::addColumn<QString>("said");
        QTest::newRow("cannot connect")
            << weather::FetchError::CannotConnect
            << u"Не удалось связаться со службой погоды. Проверьте подключение к интернету."_s;
        QTest::newRow("timed out") << weather::FetchError::TimedOut
                                   << u"Служба погоды не ответила вовремя. Проверьте подключение "
                                      u"к интернету или попробуйте позже."_s;
        QTest::newRow("error status")
            << weather::FetchError::ServiceError
            << u"Служба погоды ответила ошибкой. Попробуйте позже; если ошибка повторяется, "
               u"проверьте адрес службы погоды в настройках службы прогнозов."_s;
        QTest::newRow("bad answer") << weather::FetchError::BadAnswer
                                    << u"Ответ службы погоды не удалось прочитать. Проверьте "
                                       u"адрес службы погоды в настройках службы прогнозов."_s;
        QTest::newRow("too many new places")
            << weather::FetchError::TooManyPlaces
            << u"Прогноз для этого места пока не получен: за последний час запрошено слишком "
               u"много новых мест. Попробуйте позже."_s;
    }
    void noForecast() {
        QFETCH(weather::FetchError, error);
        QFETCH(QString, said);
        weather::ForecastResult result;
        result.error = error;
        result.reason = "why";
        for (int number = 0; number <= 5; ++number) {
            const service::Reply reply = service::composeReply(result, number, kFirstMidnightUtc);
            QCOMPARE(QString::fromStdString(reply.text), said);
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
