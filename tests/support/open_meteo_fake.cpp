// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/open_meteo_fake.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <array>

#include "support/fixture_files.h"

namespace {

// The path as the client asked for it, less the fault in front and the query.
bool isRequestFor(QString request, const QString& path) {
    request = request.section(QLatin1Char('?'), 0, 0);
    // Tried first, for a request without a fault in front.
    if (request == QLatin1Char('/') + path) {
        return true;
    }
    // Drops the first segment: for the path "v1/forecast", "/x/v1/forecast" has its second slash
    // at 2, and what follows it matches. A request with a single slash gives -1 and is no match.
    const qsizetype second = request.indexOf(QLatin1Char('/'), 1);
    return second > 0 && request.mid(second + 1) == path;
}

}  // namespace

// The server gets the folder's path, so folder_ has to be declared before server_ in the class:
// members are built in that order.
OpenMeteoFake::OpenMeteoFake(const QString& certificate) : server_(folder_.path(), certificate) {}

bool OpenMeteoFake::setAnswer(const QString& path, const QByteArray& body) const {
    return writeFixtureFile(folder_.filePath(path), body);
}

// A place's answer goes into a folder named after the path with ".places" added, beside the
// general answer, so that the two don't overwrite each other.
bool OpenMeteoFake::setPlaceAnswer(const QString& path, const QString& place,
                                   const QByteArray& body) const {
    return writeFixtureFile(folder_.filePath(path + QStringLiteral(".places/") + place), body);
}

bool OpenMeteoFake::setPlaceStatus(const QString& path, const QString& place, int status) const {
    // The status is stored as decimal text, 503 as "503", in a ".status" folder apart from the
    // place's body.
    return writeFixtureFile(folder_.filePath(path + QStringLiteral(".status/") + place),
                            QByteArray::number(status));
}

std::string OpenMeteoFake::base(const QString& fault) const {
    std::string address = server_.url(fault);
    // Without the closing slash a caller can append a path that starts with one and get no double
    // slash.
    if (address.ends_with('/')) {
        address.pop_back();
    }
    return address;
}

int OpenMeteoFake::requests(const QString& path) const {
    // Repeated requests count each time, and those without a query count too, since queries()
    // keeps an empty entry for them.
    return static_cast<int>(queries(path).size());
}

QStringList OpenMeteoFake::queries(const QString& path) const {
    QStringList found;
    for (const QString& request : server_.requestsAfter(0)) {
        if (isRequestFor(request, path)) {
            // Takes all that follows the first question mark, or an empty string when there is
            // none.
            found << request.section(QLatin1Char('?'), 1);
        }
    }
    return found;
}

std::string closedBaseAddress() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    // Binding to port 0 makes the system choose a free port. The socket never listens and is
    // closed again, so a connection to the address is refused unless another program takes the
    // port meanwhile.
    if (listener >= 0 &&
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (listener >= 0) {
        ::close(listener);
    }
    return "http://127.0.0.1:" + std::to_string(port == 0 ? 9 : port);
}

namespace {

// One hour of openMeteoForecast(): the hour that ends at its time.
struct FakeHour {
    int code = 3;
    double temperature = 0;
    double precipitation = 0;
    int probability = 0;
    double wind = 0;
    int direction = 0;
};

// Hour hour (1 ... 24, the one that ends at that time) of day (0 for the first). Each night (from
// 21:00 of the day before to 09:00) and each day (09:00 to 21:00) keeps its values from hour to
// hour but for its precipitation, so a text of what is left of one is the text of all of it.
FakeHour fakeHour(int day, int hour) {
    // An hour is named by its end, so 10 to 21 cover 09:00 to 21:00.
    const bool daytime = hour > 9 && hour <= 21;
    if (hour > 21) {
        // Hours 22 to 24 belong to the night of the following day: hour 23 of day 0 takes the
        // night values of day 1. This must come before the values are worked out from day.
        ++day;  // the next day's night
    }
    FakeHour values;
    values.temperature = daytime ? -2.0 + day : -7.5 + day;     // -7.5 and -2.0, -6.5 and -1.0...
    // The remainder keeps the figure within 0 to 100: day 8 has 104 % 101 = 3. Nights get a third,
    // rounded down, so day 2 has 26 by day and 8 at night.
    values.probability = (day * 13) % 101 / (daytime ? 1 : 3);  // 0, 13, 26... by day
    values.wind = (daytime ? 2.5 : 1.5) + day * 0.5;            // 2.5 by day, 1.5 at night...
    values.direction = (day * 45) % 360;                        // 0, 45, 90...
    // Overcast, light rain, light snow, clear, morning fog, showers, a thunderstorm, partly
    // cloudy; what falls, falls in the day's evening hours.
    struct Kind {
        int night;
        int day;
        int wet;  // the code of the wet hours
        // Hour numbers as in the function's argument, both ends included: 19 to 21 is the time
        // from 18:00 to 21:00. A pair of zeros matches nothing, as daytime begins with hour 10.
        int from;
        int to;  // the wet hours
        double amount;
    };
    // One row a day, repeated after eight days. A change here shows in each forecast that
    // openMeteoForecast() builds with enough days.
    constexpr std::array<Kind, 8> kKinds{{{3, 3, 3, 0, 0, 0},
                                          {3, 3, 61, 19, 21, 0.5},
                                          {2, 3, 71, 19, 21, 0.3},
                                          {0, 0, 0, 0, 0, 0},
                                          {45, 2, 2, 0, 0, 0},
                                          {2, 2, 80, 14, 15, 1.5},
                                          {3, 3, 95, 16, 18, 2.0},
                                          {1, 2, 2, 0, 0, 0}}};
    // The cast needs a day that isn't negative. openMeteoForecast() does pass -1, but only with
    // hour 24, which has been raised to day 0 by now.
    const Kind& kind = kKinds[static_cast<std::size_t>(day) % kKinds.size()];
    values.code = daytime ? kind.day : kind.night;
    // Fog in the morning only, from 04:00.
    if (!daytime && kind.night == 45 && (hour > 21 || hour < 5)) {
        // Fog is left for hours 5 to 9, the first of them being 04:00 to 05:00.
        values.code = 3;
    }
    if (daytime && hour >= kind.from && hour <= kind.to) {
        // The amount falls in every wet hour: day 1 has code 61 and 0.5 mm in each of hours 19, 20
        // and 21, so 1.5 mm in all.
        values.code = kind.wet;
        values.precipitation = kind.amount;
    }
    return values;
}

// "2026-12-19T05:00", as the answer gives the place's own time.
QString localTime(const QDate& date, int hour, int minute) {
    return date.toString(Qt::ISODate) + QStringLiteral("T%1:%2")
                                            .arg(hour, 2, 10, QLatin1Char('0'))
                                            .arg(minute, 2, 10, QLatin1Char('0'));
}

}  // namespace

QJsonObject openMeteoForecast(const QDate& first, int days, int utcOffsetSeconds) {
    // The arrays run in parallel: the entry at day * 24 + hour describes the same hour in each, so
    // every pass of the loop must append to all eight.
    QJsonArray time;
    QJsonArray temperature;
    QJsonArray precipitation;
    QJsonArray probability;
    QJsonArray code;
    QJsonArray wind;
    QJsonArray direction;
    QJsonArray gusts;
    for (int day = 0; day < days; ++day) {
        // The first entry, hour 0 of the first day, asks for day -1 and hour 24, which fakeHour()
        // turns into the night of day 0.
        for (int hour = 0; hour < 24; ++hour) {
            // Hour 0 of a day ends the one before.
            const FakeHour values = hour == 0 ? fakeHour(day - 1, 24) : fakeHour(day, hour);
            time.append(localTime(first.addDays(day), hour, 0));
            temperature.append(values.temperature);
            precipitation.append(values.precipitation);
            probability.append(values.probability);
            code.append(values.code);
            wind.append(values.wind);
            direction.append(values.direction);
            gusts.append(values.wind + 4);
        }
    }
    // Now, when the first day is the place's today; else noon of it.
    const QDateTime local = QDateTime::currentDateTimeUtc().toOffsetFromUtc(utcOffsetSeconds);
    // The minutes are rounded down to a quarter of an hour, in step with the interval of 900
    // seconds below: 14:38 becomes 14:30.
    const QString current = local.date() == first ? localTime(first, local.time().hour(),
                                                              local.time().minute() / 15 * 15)
                                                  : localTime(first, 12, 0);
    // Place, time zone name and current weather are fixed; only the offset, the current time and
    // the hourly arrays follow the arguments. The current values don't come from fakeHour(), so
    // they need not agree with the hourly ones.
    return QJsonObject{
        {QStringLiteral("latitude"), 55.75},
        {QStringLiteral("longitude"), 37.625},
        {QStringLiteral("generationtime_ms"), 0.0569820404052734},
        {QStringLiteral("utc_offset_seconds"), utcOffsetSeconds},
        {QStringLiteral("timezone"), QStringLiteral("Europe/Moscow")},
        {QStringLiteral("timezone_abbreviation"), QStringLiteral("MSK")},
        {QStringLiteral("elevation"), 144.0},
        {QStringLiteral("current_units"),
         QJsonObject{{QStringLiteral("time"), QStringLiteral("iso8601")},
                     {QStringLiteral("interval"), QStringLiteral("seconds")},
                     {QStringLiteral("temperature_2m"), QStringLiteral("°C")},
                     {QStringLiteral("weather_code"), QStringLiteral("wmo code")},
                     {QStringLiteral("wind_speed_10m"), QStringLiteral("m/s")},
                     {QStringLiteral("wind_direction_10m"), QStringLiteral("°")}}},
        {QStringLiteral("current"), QJsonObject{{QStringLiteral("time"), current},
                                                {QStringLiteral("interval"), 900},
                                                {QStringLiteral("temperature_2m"), -5.2},
                                                {QStringLiteral("weather_code"), 3},
                                                {QStringLiteral("wind_speed_10m"), 3.1},
                                                {QStringLiteral("wind_direction_10m"), 350}}},
        {QStringLiteral("hourly_units"),
         QJsonObject{{QStringLiteral("time"), QStringLiteral("iso8601")},
                     {QStringLiteral("temperature_2m"), QStringLiteral("°C")},
                     {QStringLiteral("precipitation"), QStringLiteral("mm")},
                     {QStringLiteral("precipitation_probability"), QStringLiteral("%")},
                     {QStringLiteral("weather_code"), QStringLiteral("wmo code")},
                     {QStringLiteral("wind_speed_10m"), QStringLiteral("m/s")},
                     {QStringLiteral("wind_direction_10m"), QStringLiteral("°")},
                     {QStringLiteral("wind_gusts_10m"), QStringLiteral("m/s")}}},
        {QStringLiteral("hourly"),
         QJsonObject{{QStringLiteral("time"), time},
                     {QStringLiteral("temperature_2m"), temperature},
                     {QStringLiteral("precipitation"), precipitation},
                     {QStringLiteral("precipitation_probability"), probability},
                     {QStringLiteral("weather_code"), code},
                     {QStringLiteral("wind_speed_10m"), wind},
                     {QStringLiteral("wind_direction_10m"), direction},
                     {QStringLiteral("wind_gusts_10m"), gusts}}}};
}

QJsonObject openMeteoSearch(const QList<GeocodingPlace>& places) {
    QJsonObject answer{{QStringLiteral("generationtime_ms"), 0.7}};
    // When nothing is found the key "results" is absent, not an empty array, so a reader has to
    // cope without it.
    if (places.isEmpty()) {
        return answer;
    }
    QJsonArray results;
    // Ids count up from here in the order of places, so they are distinct within one answer: the
    // second place gets 524902.
    int id = 524901;
    for (const GeocodingPlace& place : places) {
        QJsonObject result{{QStringLiteral("id"), id++},
                           {QStringLiteral("name"), place.name},
                           {QStringLiteral("latitude"), place.latitude},
                           {QStringLiteral("longitude"), place.longitude},
                           {QStringLiteral("elevation"), 150.0},
                           {QStringLiteral("feature_code"), QStringLiteral("PPL")}};
        // An empty text leaves its key out of the result altogether, and so does a population of 0
        // or less. This lets a test build places with incomplete data.
        const std::pair<const char*, QString> optional[] = {{"country", place.country},
                                                            {"country_code", place.countryCode},
                                                            {"admin1", place.admin1},
                                                            {"timezone", place.timezone}};
        for (const auto& [key, value] : optional) {
            if (!value.isEmpty()) {
                result.insert(QLatin1String(key), value);
            }
        }
        if (place.population > 0) {
            result.insert(QStringLiteral("population"), place.population);
        }
        results.append(result);
    }
    answer.insert(QStringLiteral("results"), results);
    return answer;
}

QJsonObject openMeteoError(const QString& reason) {
    return QJsonObject{{QStringLiteral("error"), true}, {QStringLiteral("reason"), reason}};
}

QByteArray answerBytes(const QJsonObject& answer) {
    // The compact form is UTF-8 without line breaks or indentation, ready to be passed as a body
    // to setAnswer().
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
