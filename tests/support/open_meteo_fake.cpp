// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/open_meteo_fake.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <array>

#include "support/fixture_files.h"

namespace {

// The path as the client asked for it, less the fault in front and the query.
bool isRequestFor(QString request, const QString& path) {
    request = request.section(QLatin1Char('?'), 0, 0);
    if (request == QLatin1Char('/') + path) {
        return true;
    }
    const qsizetype second = request.indexOf(QLatin1Char('/'), 1);
    return second > 0 && request.mid(second + 1) == path;
}

}  // namespace

OpenMeteoFake::OpenMeteoFake(const QString& certificate) : server_(folder_.path(), certificate) {}

bool OpenMeteoFake::setAnswer(const QString& path, const QByteArray& body) const {
    return writeFixtureFile(folder_.filePath(path), body);
}

bool OpenMeteoFake::setPlaceAnswer(const QString& path, const QString& place,
                                   const QByteArray& body) const {
    return writeFixtureFile(folder_.filePath(path + QStringLiteral(".places/") + place), body);
}

bool OpenMeteoFake::setPlaceStatus(const QString& path, const QString& place, int status) const {
    return writeFixtureFile(folder_.filePath(path + QStringLiteral(".status/") + place),
                            QByteArray::number(status));
}

std::string OpenMeteoFake::base(const QString& fault) const {
    std::string address = server_.url(fault);
    if (address.ends_with('/')) {
        address.pop_back();
    }
    return address;
}

int OpenMeteoFake::requests(const QString& path) const {
    return static_cast<int>(queries(path).size());
}

QStringList OpenMeteoFake::queries(const QString& path) const {
    QStringList found;
    for (const QString& request : server_.requestsAfter(0)) {
        if (isRequestFor(request, path)) {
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

QJsonObject openMeteoForecast(const QDate& first, int days, int utcOffsetSeconds) {
    // Overcast, rain, snow, clear, fog, showers, thunderstorm, partly cloudy: a code of each kind.
    constexpr std::array kCodes{3, 61, 71, 0, 45, 80, 95, 2};
    QJsonArray time;
    QJsonArray code;
    QJsonArray high;
    QJsonArray low;
    QJsonArray precipitation;
    QJsonArray probability;
    QJsonArray wind;
    QJsonArray direction;
    for (int i = 0; i < days; ++i) {
        time.append(first.addDays(i).toString(Qt::ISODate));
        code.append(kCodes[static_cast<std::size_t>(i) % kCodes.size()]);
        high.append(-2.0 + i);                // -2.0, -1.0, 0.0, 1.0...
        low.append(-7.5 + i);                 // -7.5, -6.5...
        precipitation.append((i % 3) * 1.5);  // 0.0, 1.5, 3.0, 0.0...
        probability.append((i * 13) % 101);   // 0, 13, 26...
        wind.append(2.5 + i * 0.5);           // 2.5, 3.0...
        direction.append((i * 45) % 360);     // 0, 45, 90...
    }
    return QJsonObject{
        {QStringLiteral("latitude"), 55.75},
        {QStringLiteral("longitude"), 37.625},
        {QStringLiteral("generationtime_ms"), 0.0569820404052734},
        {QStringLiteral("utc_offset_seconds"), utcOffsetSeconds},
        {QStringLiteral("timezone"), QStringLiteral("Europe/Moscow")},
        {QStringLiteral("timezone_abbreviation"), QStringLiteral("MSK")},
        {QStringLiteral("elevation"), 144.0},
        {QStringLiteral("daily_units"),
         QJsonObject{{QStringLiteral("time"), QStringLiteral("iso8601")},
                     {QStringLiteral("weather_code"), QStringLiteral("wmo code")},
                     {QStringLiteral("temperature_2m_max"), QStringLiteral("°C")},
                     {QStringLiteral("temperature_2m_min"), QStringLiteral("°C")},
                     {QStringLiteral("precipitation_sum"), QStringLiteral("mm")},
                     {QStringLiteral("precipitation_probability_max"), QStringLiteral("%")},
                     {QStringLiteral("wind_speed_10m_max"), QStringLiteral("m/s")},
                     {QStringLiteral("wind_direction_10m_dominant"), QStringLiteral("°")}}},
        {QStringLiteral("daily"),
         QJsonObject{{QStringLiteral("time"), time},
                     {QStringLiteral("weather_code"), code},
                     {QStringLiteral("temperature_2m_max"), high},
                     {QStringLiteral("temperature_2m_min"), low},
                     {QStringLiteral("precipitation_sum"), precipitation},
                     {QStringLiteral("precipitation_probability_max"), probability},
                     {QStringLiteral("wind_speed_10m_max"), wind},
                     {QStringLiteral("wind_direction_10m_dominant"), direction}}}};
}

QJsonObject openMeteoSearch(const QList<GeocodingPlace>& places) {
    QJsonObject answer{{QStringLiteral("generationtime_ms"), 0.7}};
    if (places.isEmpty()) {
        return answer;
    }
    QJsonArray results;
    int id = 524901;
    for (const GeocodingPlace& place : places) {
        QJsonObject result{{QStringLiteral("id"), id++},
                           {QStringLiteral("name"), place.name},
                           {QStringLiteral("latitude"), place.latitude},
                           {QStringLiteral("longitude"), place.longitude},
                           {QStringLiteral("elevation"), 150.0},
                           {QStringLiteral("feature_code"), QStringLiteral("PPL")}};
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
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
