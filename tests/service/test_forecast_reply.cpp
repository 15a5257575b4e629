// SPDX-License-Identifier: GPL-3.0-or-later
// What the service says for a forecast address: the range's days counted from the place's own
// today (also when the forecast was fetched on an earlier day), the age of an old forecast, why
// there is none, and the finished MP3s it keeps.
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <string>
#include <utility>

#include "service/forecast_reply.h"
#include "service/mp3_cache.h"
#include "weather/day_parts.h"

// Checks the words of service::composeReply against a made-up forecast, the place's date from
// localDate, and the Mp3Cache that holds finished sounds by address and version. The fixture gives
// each day its own temperatures, so expected sentences can be worked out by hand, and the time of
// reading is an argument, so nothing depends on the clock. saidDays reads the dates back out of
// the Russian text. The version ties replies to the cache: it follows the words of the reply, and
// a sound is found only under the version it was stored with.
Q_DECLARE_METATYPE(weather::FetchError)

using namespace Qt::StringLiterals;

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kFirstMidnightUtc = 1797638400;  // 19 December 2026, 00:00 UTC

// The day ranges of 0.mp3 ... 5.mp3, from the place's today as day 1.
constexpr std::pair<int, int> kRangeDays[] = {{1, 2}, {3, 5}, {6, 7}, {8, 10}, {10, 12}, {13, 14}};

// Sixteen days of hours from 19 December 2026, each day 4 degrees warmer than the one before, so
// that no two are alike; the weather now at 09:00 UTC.
weather::PlaceForecast forecast(int utcOffsetSeconds) {
    weather::PlaceForecast place;
    place.utcOffsetSeconds = utcOffsetSeconds;
    place.fetchedAt = kFirstMidnightUtc + 6 * kHour;
    // The hours are in the place's local time and start on the 19th whatever the offset, while
    // fetchedAt is in UTC.
    const weather::LocalTime midnight = weather::midnightOf({2026, 12, 19});
    // The hours run from 01:00 on the 19th to 00:00 on 4 January. The last days are needed too:
    // range 5 read two days after the fetch reaches days 15 and 16 of the fixture.
    for (int hour = 1; hour <= 16 * 24; ++hour) {
        weather::HourForecast forecastHour;
        forecastHour.time = midnight + hour * kHour;
        // The day whose night or day the hour is of: the night from 21:00 is the next day's.
        const int day = (hour + 2) / 24;
        // A stamp marks the end of its hour, hence the minus one: daytime is the stamps 10:00 to
        // 21:00. At 21 the day above is (21 + 2) / 24 = 0 and at 22 it is 1, so 22:00 is the first
        // stamp of the next day's night.
        const bool daytime = (hour - 1) % 24 >= 9 && (hour - 1) % 24 < 21;
        forecastHour.weatherCode = 3;
        // Day 0 has -10 by night and -7 by day, day 1 has -6 and -3. The texts expected in
        // today_data are built on these numbers.
        forecastHour.temperature = -10.0 + 4 * day + (daytime ? 3 : 0);
        forecastHour.precipitation = 0;
        // The wind differs too, so a text about night and day says two to four metres and one
        // about the day alone says four.
        forecastHour.windSpeed = daytime ? 4 : 2;
        forecastHour.windDirection = 0;
        place.hours.push_back(forecastHour);
    }
    weather::CurrentWeather now;
    // Local time like the hours: 09:00 UTC is 12:00 in Moscow.
    now.time = kFirstMidnightUtc + 9 * kHour + utcOffsetSeconds;
    // No hour of the fixture has -5, so that number in a text can only come from the weather now.
    now.temperature = -5;
    now.weatherCode = 3;
    place.current = now;
    return place;
}

// The days of the month that the text's headings name, "19 20".
QString saidDays(const QString& text) {
    // A heading opens the text or follows a full stop, as in "Во вторник, двадцать второго
    // декабря." A second word is captured only when it ends in ого or его, which keeps the month
    // out of the ordinal. The letter ё is named apart because it lies outside the range а-я.
    static const QRegularExpression heading(QStringLiteral(
        "(?:^|\\. )(?:В|Во) [а-я]+, ([а-яё]+(?: [а-яё]+(?:ого|его))?)(?: декабря| января)?\\."));
    // A word's index is its day less one, so the order must stay as it is.
    static const QStringList ordinals = {
        u"первого"_s,      u"второго"_s,        u"третьего"_s,       u"четвёртого"_s,
        u"пятого"_s,       u"шестого"_s,        u"седьмого"_s,       u"восьмого"_s,
        u"девятого"_s,     u"десятого"_s,       u"одиннадцатого"_s,  u"двенадцатого"_s,
        u"тринадцатого"_s, u"четырнадцатого"_s, u"пятнадцатого"_s,   u"шестнадцатого"_s,
        u"семнадцатого"_s, u"восемнадцатого"_s, u"девятнадцатого"_s, u"двадцатого"_s};
    QStringList days;
    auto matches = heading.globalMatch(text);
    while (matches.hasNext()) {
        const QString words = matches.next().captured(1);
        const QString last = words.section(u' ', -1);
        // For "двадцать первого" the last word has index 0, so the unit is 1 and the day 20 + 1 =
        // 21. "тридцатого" is not in the list: indexOf gives -1 and the unit is 0, so it has its
        // own case below.
        const int unit = static_cast<int>(ordinals.indexOf(last)) + 1;
        days << QString::number(words.startsWith(u"двадцать "_s)   ? 20 + unit
                                : words.startsWith(u"тридцать "_s) ? 30 + unit
                                : last == u"тридцатого"_s          ? 30
                                                                   : unit);
    }
    return days.join(u' ');
}

// With the fresh flag set the text has no sentence about the forecast's age; oldForecastSaysItsAge
// clears the flag to get one.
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
        // A row's value must have exactly its column's type, and std::int64_t may be a different
        // type from qint64 of the same size, hence the qint64{...} around the sums.
        QTest::addColumn<qint64>("utc");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("day");
        QTest::newRow("Moscow morning") << qint64{kFirstMidnightUtc + 6 * kHour} << 10800 << 19;
        QTest::newRow("Moscow, after its midnight")
            << qint64{kFirstMidnightUtc - kHour} << 10800 << 19;
        // One second short of Moscow's midnight: 20:59:59 UTC is 23:59:59 there, still the 18th.
        QTest::newRow("Moscow, before its midnight")
            << qint64{kFirstMidnightUtc - 3 * kHour - 1} << 10800 << 18;
        QTest::newRow("New York, evening before")
            << qint64{kFirstMidnightUtc + 3 * kHour} << -18000 << 18;
        // The offset is 14 hours, so 11:00 UTC is 01:00 on the 20th.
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
        QTest::addColumn<QString>("days");  // of the month, as the headings name them
        // This is 09:00 in Moscow on the 19th, so day n is the 18th plus n: days 13 and 14 are 31
        // December and 1 January.
        const qint64 morning = kFirstMidnightUtc + 6 * kHour;
        QTest::newRow("1: days 3-5") << 1 << morning << 10800 << "21 22 23";
        QTest::newRow("2: days 6-7") << 2 << morning << 10800 << "24 25";
        QTest::newRow("3: days 8-10") << 3 << morning << 10800 << "26 27 28";
        QTest::newRow("4: days 10-12") << 4 << morning << 10800 << "28 29 30";
        QTest::newRow("5: days 13-14") << 5 << morning << 10800 << "31 1";
        // A day later day 1 is the 20th, though the stored hours still begin on the 19th, so the
        // same range moves on to the 22nd.
        QTest::newRow("1, fetched yesterday") << 1 << qint64{morning + kDay} << 10800 << "22 23 24";
        QTest::newRow("5, fetched two days ago")
            << 5 << qint64{morning + 2 * kDay} << 10800 << "2 3";
        // 23:00 UTC on the 19th is 02:00 on the 20th in Moscow: the place's date counts, not the
        // UTC one.
        QTest::newRow("1, the place's new day")
            << 1 << qint64{kFirstMidnightUtc + kDay - kHour} << 10800 << "22 23 24";
        // West of UTC it is still the 18th: days 3-5 are the 20th to the 22nd.
        QTest::newRow("1, the place's day before")
            << 1 << qint64{kFirstMidnightUtc + kHour} << -18000 << "20 21 22";
    }
    void rangeDays() {
        QFETCH(int, number);
        QFETCH(qint64, now);
        QFETCH(int, offset);
        QFETCH(QString, days);
        const weather::PlaceForecast place = forecast(offset);
        const service::Reply reply = service::composeReply(fresh(place), number, now);
        const QString text = QString::fromStdString(reply.text);
        QCOMPARE(saidDays(text), days);
        QVERIFY2(!text.contains(u"Сейчас"_s) && !text.contains(u"Сегодня"_s), qPrintable(text));
        // These numbers count from the place's today, so they stay the same when the forecast was
        // fetched on an earlier day.
        QCOMPARE(reply.firstDay, kRangeDays[number].first);
        QCOMPARE(reply.lastDay, kRangeDays[number].second);
        QVERIFY(!reply.version.empty());
    }

    // Today's range: the weather now while it is recent, then today's hours still to come and
    // tomorrow, by name.
    void today_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("said");
        // Day 1 of the fixture. It closes each expected text, also once today is over.
        const QString tomorrow =
            u"Завтра облачно, без осадков. Ветер северный, два-четыре метра в секунду. Ночью "
            u"минус шесть, днём минус три."_s;
        // Said from 15 minutes before the time of the weather now to 75 minutes after it, both
        // ends included; the rows at 11:44 and 13:16 lie one minute outside.
        const QString now = u"Сейчас минус пять, пасмурно. "_s;
        // Moscow's 12:00, three hours after the weather now.
        const qint64 noon = kFirstMidnightUtc + 9 * kHour;
        QTest::newRow("12:00, the weather now as it is")
            << noon
            << now +
                   u"Сегодня днём облачно, без осадков. Ветер северный, четыре метра в секунду. "
                   u"Днём минус семь. "_s +
                   tomorrow;
        QTest::newRow("13:15, an hour and a quarter after it")
            << qint64{noon + kHour + 15 * kMinute}
            << now +
                   u"Сегодня днём облачно, без осадков. Ветер северный, четыре метра в секунду. "
                   u"Днём минус семь. "_s +
                   tomorrow;
        QTest::newRow("13:16: too old to be now")
            << qint64{noon + kHour + 16 * kMinute}
            << u"Сегодня днём облачно, без осадков. Ветер северный, четыре метра в секунду. Днём "
               u"минус семь. "_s +
                   tomorrow;
        // Part of the night is still to come, so today is named without a part of the day and the
        // night's -10 is told beside the day's -7.
        QTest::newRow("03:00: still the night, long before the weather now")
            << qint64{noon - 9 * kHour}
            << u"Сегодня облачно, без осадков. Ветер северный, два-четыре метра в секунду. Ночью "
               u"минус десять, днём минус семь. "_s +
                   tomorrow;
        QTest::newRow("11:45, a quarter hour before it")
            << qint64{noon - 15 * kMinute}
            << now +
                   u"Сегодня днём облачно, без осадков. Ветер северный, четыре метра в секунду. "
                   u"Днём минус семь. "_s +
                   tomorrow;
        // The hours left are still daytime ones in the fixture, so the numbers are the day's and
        // only the name changes to evening.
        QTest::newRow("18:30: the evening")
            << qint64{noon + 6 * kHour + 30 * kMinute}
            << u"Сегодня вечером облачно, без осадков. Ветер северный, четыре метра в секунду. "
               u"Вечером минус семь. "_s +
                   tomorrow;
        QTest::newRow("11:44: more than a quarter hour before it")
            << qint64{noon - 16 * kMinute}
            << u"Сегодня днём облачно, без осадков. Ветер северный, четыре метра в секунду. Днём "
               u"минус семь. "_s +
                   tomorrow;
        // The hours from 21:00 already count as tomorrow's night, so nothing of today is left to
        // tell.
        QTest::newRow("22:00: today is over") << qint64{noon + 10 * kHour} << tomorrow;
    }
    void today() {
        QFETCH(qint64, now);
        QFETCH(QString, said);
        const service::Reply reply = service::composeReply(fresh(forecast(10800)), 0, now);
        QCOMPARE(QString::fromStdString(reply.text), said);
        // The range stays days 1 to 2 even when the text tells only tomorrow.
        QCOMPARE(reply.firstDay, 1);
        QCOMPARE(reply.lastDay, 2);
    }

    void daysPastTheForecast() {
        weather::PlaceForecast place = forecast(10800);
        // Leaves 96 hours, the 19th to the 22nd, while range 2 read on the 19th covers the 24th
        // and 25th.
        place.hours.resize(std::size_t{4} * 24);
        const service::Reply reply =
            service::composeReply(fresh(place), 2, kFirstMidnightUtc + 6 * kHour);
        QCOMPARE(QString::fromStdString(reply.text),
                 QStringLiteral("Прогноза на эти дни пока нет. Попробуйте позже."));
        // An empty version goes with a notice in place of a forecast; noForecast expects the same.
        QVERIFY(reply.version.empty());
    }

    void oldForecastSaysItsAge() {
        weather::ForecastResult result = fresh(forecast(10800));
        // The forecast stays in the result beside the error, so the reply must still tell the
        // weather and only put the age in front.
        result.fresh = false;
        result.error = weather::FetchError::CannotConnect;
        const service::Reply old = service::composeReply(result, 1, kFirstMidnightUtc + kDay);
        // Read at the same moment as the old one, so the two replies differ by the sentences about
        // age alone.
        const service::Reply current =
            service::composeReply(fresh(*result.forecast), 1, kFirstMidnightUtc + kDay);
        // Fetched at 9:00 on the 19th in Moscow; read at 3:00 on the 20th: the 22nd to the 24th.
        QCOMPARE(QString::fromStdString(old.text),
                 QStringLiteral("Прогноз от девятнадцатого декабря, девяти часов. Обновить его не "
                                "удалось. ") +
                     QString::fromStdString(current.text));
        QCOMPARE(saidDays(QString::fromStdString(current.text)), u"22 23 24"_s);
        QVERIFY(old.version != current.version);  // one MP3 is not kept for the other
        // Today's weather then is a day old: not now.
        QVERIFY(
            !QString::fromStdString(service::composeReply(result, 0, kFirstMidnightUtc + kDay).text)
                 .contains(u"Сейчас"_s));
    }

    void noForecast_data() {
        QTest::addColumn<weather::FetchError>("error");
        QTest::addColumn<QString>("said");
        QTest::newRow("cannot connect")
            << weather::FetchError::CannotConnect
            << u"Не удалось связаться со службой погоды. Проверьте соединение с интернетом."_s;
        QTest::newRow("timed out") << weather::FetchError::TimedOut
                                   << u"Служба погоды не ответила вовремя. Проверьте соединение "
                                      u"с интернетом или попробуйте позже."_s;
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
        // The reason must not be spoken: the whole text is compared, so a "why" in it would fail
        // the row.
        result.reason = "why";
        // Without a forecast the range makes no difference: the six numbers give the same words.
        for (int number = 0; number <= 5; ++number) {
            const service::Reply reply = service::composeReply(result, number, kFirstMidnightUtc);
            QCOMPARE(QString::fromStdString(reply.text), said);
            QVERIFY(reply.version.empty());
        }
    }

    // The sound is kept by its words: the same words, whenever fetched, are the same sound;
    // other words (a later hour of today, another day) another.
    void versions() {
        const weather::PlaceForecast place = forecast(10800);
        const std::int64_t now = kFirstMidnightUtc + 6 * kHour;
        const auto version = [&](const weather::PlaceForecast& p, int number, std::int64_t at) {
            return service::composeReply(fresh(p), number, at).version;
        };
        weather::PlaceForecast refetched = place;
        refetched.fetchedAt += kHour;
        QCOMPARE(version(refetched, 1, now), version(place, 1, now));
        QCOMPARE(version(place, 1, now + kHour), version(place, 1, now));
        QVERIFY(version(place, 1, now + kDay) != version(place, 1, now));
        // Twelve hours on it is 21:00 in Moscow, and the daytime that the text of 09:00 told has
        // passed.
        QVERIFY(version(place, 0, now + 12 * kHour) != version(place, 0, now));
        // Index 0 is 01:00 on the 19th, so index 36 is 13:00 on the 20th. That is tomorrow's
        // daytime, which range 0 tells, and 30 takes the place of its -3.
        refetched.hours.at(36).temperature = 30;
        QVERIFY(version(refetched, 0, now) != version(place, 0, now));
    }

    void cacheKeepsTheVersionAndItsBound() {
        // The bound is 10 bytes of sound: two of four bytes fit, a third would make 12. The
        // addresses do not count, being ten characters long each.
        service::Mp3Cache cache(10);
        cache.insert("/1,2/0.mp3", "v1", "abcd");
        cache.insert("/1,2/1.mp3", "v1", "efgh");
        // This lookup is also a use. Without it 0.mp3 would be the one unused for longest and
        // would go in place of 1.mp3.
        QCOMPARE(*cache.find("/1,2/0.mp3", "v1"), std::string("abcd"));
        // Asking for another version finds nothing but does not drop the stored one, which is
        // found again below.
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
        // Eleven bytes can't fit however many others go, so this insert must leave the stored
        // sounds alone.
        cache.insert("/5,6/0.mp3", "v1", std::string(11, 'x'));
        QVERIFY(cache.find("/5,6/0.mp3", "v1") == nullptr);
        QVERIFY(cache.find("/3,4/0.mp3", "v1") != nullptr);
    }
};

QTEST_GUILESS_MAIN(TestForecastReply)
#include "test_forecast_reply.moc"
