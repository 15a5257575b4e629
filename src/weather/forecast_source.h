// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "weather/day_forecast.h"

// Hourly forecasts of places from an Open-Meteo server, kept on disk for an hour. No widgets.
namespace weather {

// A place as the forecast addresses name it, "55.7558,37.6173".
struct Place {
    double latitude = 0;
    double longitude = 0;
};

enum class FetchError {
    None,
    CannotConnect,  // no such host, or nothing listens there
    TimedOut,       // no answer, or not the whole of it, in time
    ServiceError,   // answered with an error status
    BadAnswer,      // an answer that is no forecast: not JSON, too large, no days
    TooManyPlaces,  // not asked: the hour's bound on places new to the cache is reached
};

struct ForecastResult {
    std::optional<PlaceForecast> forecast;  // empty when there is none, fresh or old
    bool fresh = false;                     // false: an older one kept because the fetch failed
    FetchError error = FetchError::None;    // why the fetch failed, when it did
    std::string reason;                     // the failure in the transfer's own words, for the log
};

// What a deployment or a test may change; the defaults suit the public server.
struct SourceOptions {
    // The whole answer, redirects included. Well within the 10 s that the program's player waits
    // for a forecast: a service that gives up on the weather still has its explanation voiced
    // and sent in time, and the listener hears why rather than the player's time-out.
    std::chrono::milliseconds connectTimeout{4000};
    std::chrono::milliseconds totalTimeout{6000};
    // After a failed fetch, the place's requests get the same failure for so long without
    // asking again: a listener going through the days does not wait out each time-out, and a
    // server that refuses (too many requests) is not pressed.
    std::chrono::seconds failureHold{30};
    // Places with no forecast kept that may be asked for within an hour (0: any number), so that
    // requests for ever new places can't use up the server's daily allowance.
    int newPlacesPerHour = 100;
    // The cache's bounds: a 16-day answer is a few kilobytes, with hourly data a few tens.
    std::size_t cacheFiles = 1000;
    std::uintmax_t cacheBytes = std::uintmax_t{32} * 1024 * 1024;
    // Seconds since the epoch (UTC), for the hour that keeps a forecast fresh; empty: the system
    // clock. Tests set their own.
    std::function<std::int64_t()> now;
};

// The query of a forecast request for the places whose latitudes and longitudes these are, each
// as places::degreesText() writes it and several joined by commas ("55.7558,59.9386"), as
// Open-Meteo takes them: the variables, units and days that ForecastSource asks for.
std::string forecastQuery(std::string_view latitudes, std::string_view longitudes);

// When the source asks again for a forecast fetched as this one was, in seconds since the epoch:
// an hour after its fetch, or at the place's next midnight if that comes first.
std::int64_t refreshTime(const PlaceForecast& forecast);

// The server's address as a log may show it: scheme, host and port, never a password.
std::string serverForLog(const std::string& baseAddress);

// Reads an Open-Meteo forecast answer (hourly and current). Empty, with why set, when it holds no
// usable hour.
std::optional<PlaceForecast> parseForecastAnswer(std::string_view json, std::string* why = nullptr);

// Asks the server for a place's forecast at most once an hour, and again once the place's own
// day has changed; answers from the cache folder meanwhile (one file per place, named by its
// rounded coordinates, within SourceOptions' bounds, the oldest going first). A place with no
// forecast kept is asked for only within SourceOptions::newPlacesPerHour (TooManyPlaces beyond).
// When the fetch fails, the forecast kept last, however old, comes with fresh false (and for
// SourceOptions::failureHold after, without asking). A place off the Earth's coordinates is not
// asked for: ServiceError, as the server would answer. Thread-safe: two requests for the same place
// at once make one fetch.
class ForecastSource final {
  public:
    // baseAddress: "https://api.open-meteo.com" or a self-hosted server; cacheFolder: made when
    // missing. A cache that can't be written only costs the caching.
    ForecastSource(std::string baseAddress, std::filesystem::path cacheFolder);
    ForecastSource(std::string baseAddress, std::filesystem::path cacheFolder,
                   SourceOptions options);
    ~ForecastSource();
    ForecastSource(const ForecastSource&) = delete;
    ForecastSource& operator=(const ForecastSource&) = delete;

    ForecastResult forecastFor(const Place& place);
    // The server's address as a log may show it: scheme, host and port, never a password.
    std::string serverForLog() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace weather
