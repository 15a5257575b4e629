// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <string>

#include "support/forecast_server.h"

// A stand-in for an Open-Meteo server (forecast, geocoding) on 127.0.0.1: the loopback server of
// forecast_server.py, serving bodies that the test sets for API paths, whatever the query.
//
//     OpenMeteoFake fake;
//     QVERIFY(fake.setAnswer("v1/forecast", answerBytes(openMeteoForecast(today, 16))));
//     weather::ForecastSource source(fake.base(), cacheFolder);       // plain answers
//     weather::ForecastSource slow(fake.base("delay=0.1"), cacheFolder);  // a fault on every path
//     QCOMPARE(fake.requests("v1/forecast"), 1);
//
// Faults, written in front of every path by base(fault):
//   "hang"        reads the request and never answers
//   "stall"       sends the headers only
//   "break"       sends half of the body, then closes the connection
//   "garbage"     sends bytes that are no HTTP answer
//   "endless"     an answer without a length whose body does not end (256 MB at most)
//   "delay=S"     answers after S seconds (fractions allowed, 60 at most)
//   "status=N"    answers with HTTP status N and the path's body ("status=400" with
//                 {"error":true,"reason":"..."} is the service's own error answer)
//   "redirect=N"  N redirects (302, query kept) before the path's answer
//   "404"         answers 404 Not Found
// A huge answer is a huge body given to setAnswer().
class OpenMeteoFake final {
  public:
    // With a certificate (test_ca.h) it speaks HTTPS only.
    explicit OpenMeteoFake(const QString& certificate = {});
    OpenMeteoFake(const OpenMeteoFake&) = delete;
    OpenMeteoFake& operator=(const OpenMeteoFake&) = delete;

    bool isRunning() const { return server_.isRunning(); }
    QString errorString() const { return server_.errorString(); }

    // Serves body at path ("v1/forecast", "v1/search"), replacing what it served before.
    [[nodiscard]] bool setAnswer(const QString& path, const QByteArray& body) const;
    // Within a request for several places (comma-separated latitude= and longitude=, answered
    // with a list of one entry per place in their order, as Open-Meteo answers it), the entry of
    // place ("55.7558,37.6173", as the query writes it) instead of path's body; an empty body
    // leaves the place out of the list.
    [[nodiscard]] bool setPlaceAnswer(const QString& path, const QString& place,
                                      const QByteArray& body) const;
    // A request for several places that names place is answered with status (429: too many
    // requests) and the service's error answer.
    [[nodiscard]] bool setPlaceStatus(const QString& path, const QString& place, int status) const;
    // The base address for the client: "http://127.0.0.1:PORT", or with a fault (see above)
    // that every path then has in front of it, "http://127.0.0.1:PORT/hang".
    std::string base(const QString& fault = {}) const;

    // The requests that reached path so far, with any fault or query.
    int requests(const QString& path) const;
    // Their queries ("latitude=55.7558&..."), in the order they came.
    QStringList queries(const QString& path) const;

    // The server underneath, for its log of connections.
    const ForecastServer& server() const { return server_; }

  private:
    QTemporaryDir folder_;
    ForecastServer server_;
};

// A base address where nothing listens: a loopback port that was just free.
std::string closedBaseAddress();

// A forecast answer as Open-Meteo gives it for the hourly and current variables that Brisolt asks
// for: the hours of days from first on (from 00:00, local times), with plain values that vary by
// day and by night and day (see the definition), and the weather now (-5.2 °C, overcast, 3.1 m/s
// from 350°) at the present quarter hour when first is the place's today, else at its noon. To
// change as a test needs before answerBytes().
QJsonObject openMeteoForecast(const QDate& first, int days, int utcOffsetSeconds = 10800);
// A geocoding answer as Open-Meteo gives it for "/v1/search?name=...&count=10&language=ru":
// results[], best first, each with its id, name, latitude, longitude, elevation and feature_code,
// and those of country, country_code, admin1 (the region), timezone and population that the place
// has; no results at all for no places, as the API answers a name it does not know. To change as
// a test needs (a broken entry appended) before answerBytes().
struct GeocodingPlace {
    QString name;
    double latitude = 0;
    double longitude = 0;
    QString country{};  // an empty text, or a population of 0: left out
    QString countryCode{};
    QString admin1{};
    QString timezone{};
    int population = 0;
};
QJsonObject openMeteoSearch(const QList<GeocodingPlace>& places);
// The service's error answer, served with "status=400".
QJsonObject openMeteoError(const QString& reason);
QByteArray answerBytes(const QJsonObject& answer);
