// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/forecast_source.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "net/http_get.h"
#include "net/web_address.h"
#include "places/coordinates.h"
#include "weather/forecast_answer.h"
#include "weather/forecast_cache.h"
#include "weather/forecast_request.h"
#include "weather/log.h"

namespace weather {
namespace {

// Answers a request for a place's forecast from its cache file while that is fresh and from the
// server otherwise, with the old forecast as a fallback when the fetch fails. forecastFor() turns
// the coordinates into a key, lets one thread per key do the work and makes the others wait for
// its result. That thread runs lookUp(), which tries the file, then a held failure, then the
// hour's bound on new places, and calls fetch() last. The threads share the maps and the queue in
// Impl under one mutex, which is let go during file and network work.
constexpr std::int64_t kFreshSeconds = 3600;
constexpr std::int64_t kNewPlacesWindow = 3600;  // the hour of SourceOptions::newPlacesPerHour
// What the forecast's text is made from, and no more: Open-Meteo counts a request as
// max(1, variables / 10 × max(1, days / 14)) calls, here 11 / 10 × 15 / 14 = 1.18.
constexpr const char* kHourlyVariables =
    "temperature_2m,precipitation,precipitation_probability,weather_code,wind_speed_10m,"
    "wind_direction_10m,wind_gusts_10m";
constexpr const char* kCurrentVariables =
    "temperature_2m,weather_code,wind_speed_10m,wind_direction_10m";
// The 14 days of the ranges, and one more for a forecast that a failed fetch leaves a day old.
constexpr int kRequestedDays = 15;

std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ForecastResult failure(FetchError error, std::string reason) {
    ForecastResult result;
    result.error = error;
    result.reason = std::move(reason);
    return result;
}

// One place's lookup, which the requests for that place that come meanwhile wait for.
struct Lookup {
    std::condition_variable done;
    bool finished = false;
    // Written by the fetching thread without the mutex, so the others may read it only after they
    // have seen finished set under the mutex.
    ForecastResult result;
};

}  // namespace

struct Failure {
    std::int64_t at = 0;
    FetchError error = FetchError::None;
    std::string reason;
};

struct ForecastSource::Impl {
    // The address, the folder and the options are set in the constructor and not changed after, so
    // they are read without the mutex.
    std::string base;
    std::filesystem::path folder;
    SourceOptions options;
    // Guards lookups, failures and newPlaces. heldFailure(), noteFailure() and mayAskForNewPlace()
    // lock it themselves, so they must be called without it: it is not recursive.
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Lookup>> lookups;  // by place key
    std::map<std::string, Failure> failures;                 // by place key, the last ones only
    std::deque<std::int64_t> newPlaces;  // when places new to the cache were asked for, this hour

    std::filesystem::path fileOf(const std::string& key) const {
        return folder / (key + kForecastFileEnding);
    }
    bool mayAskForNewPlace(std::int64_t time);

    std::int64_t now() const { return options.now ? options.now() : systemNow(); }
    std::optional<Failure> heldFailure(const std::string& key, std::int64_t time);
    void noteFailure(const std::string& key, std::int64_t time, const ForecastResult& result);
    ForecastResult lookUp(const std::string& key, const std::string& query);
    ForecastResult fetch(const std::string& key, const std::string& query);
};

// A failure noted at 1000 with a hold of 30 s is repeated up to 1029; at 1030 the server is asked
// again. A clock set back to before 1000 ends the hold, which could otherwise last far longer.
std::optional<Failure> ForecastSource::Impl::heldFailure(const std::string& key,
                                                         std::int64_t time) {
    const std::lock_guard guard(mutex);
    const auto found = failures.find(key);
    if (found == failures.end() || time < found->second.at ||
        time - found->second.at >= options.failureHold.count()) {
        return std::nullopt;
    }
    return found->second;
}

// The time is that of the lookup's start, not of the failure: a fetch that took 6 s to time out
// leaves 24 s of a 30 s hold.
void ForecastSource::Impl::noteFailure(const std::string& key, std::int64_t time,
                                       const ForecastResult& result) {
    const std::lock_guard guard(mutex);
    // Sweeps out every place's outdated failures, so that the map doesn't grow with places nobody
    // asks for again.
    std::erase_if(failures, [&](const auto& entry) {
        return time < entry.second.at || time - entry.second.at >= options.failureHold.count();
    });
    if (result.error != FetchError::None && options.failureHold.count() > 0) {
        failures[key] = {time, result.error, result.reason};
    } else {
        failures.erase(key);
    }
}

// Counts over a sliding hour; a request let through takes up one entry, whether or not its fetch
// then succeeds. With a bound of 100 and 100 entries made at 0, a request at 3599 is refused; at
// 3600 they are dropped and it may go.
bool ForecastSource::Impl::mayAskForNewPlace(std::int64_t time) {
    const std::lock_guard guard(mutex);
    // The entries asked for first stand in front. One later than the present means that the clock
    // was set back, and it is dropped too.
    while (!newPlaces.empty() &&
           (time < newPlaces.front() || time - newPlaces.front() >= kNewPlacesWindow)) {
        newPlaces.pop_front();
    }
    if (options.newPlacesPerHour > 0 &&
        newPlaces.size() >= static_cast<std::size_t>(options.newPlacesPerHour)) {
        return false;
    }
    newPlaces.push_back(time);
    return true;
}

// Runs without the mutex. forecastFor() lets a key have one lookUp() at a time, so two threads of
// this source don't write the same file.
ForecastResult ForecastSource::Impl::lookUp(const std::string& key, const std::string& query) {
    const std::filesystem::path file = fileOf(key);
    std::string why;
    std::optional<PlaceForecast> cached = readCachedForecast(file, &why);
    const std::int64_t time = now();
    if (cached && time >= cached->fetchedAt && time < refreshTime(*cached)) {
        ForecastResult result;
        result.forecast = std::move(cached);
        result.fresh = true;
        return result;
    }
    if (!cached && !why.empty()) {
        qCInfo(lcWeather, "the kept forecast of %s is ignored: %s", key.c_str(), why.c_str());
    }
    ForecastResult result;
    // The order matters: a held failure takes none of the hour's new places, and neither does a
    // place with a kept forecast, since !cached is tested before mayAskForNewPlace() is called.
    if (const std::optional<Failure> held = heldFailure(key, time)) {
        result = failure(held->error, held->reason);
    } else if (!cached && !mayAskForNewPlace(time)) {
        qCInfo(lcWeather, "the forecast of %s is not asked for: %d new places this hour already",
               key.c_str(), options.newPlacesPerHour);
        result = failure(
            FetchError::TooManyPlaces,
            "more than " + std::to_string(options.newPlacesPerHour) + " new places within an hour");
    } else {
        result = fetch(key, query);
        noteFailure(key, time, result);
    }
    if (result.error == FetchError::None) {
        return result;
    }
    // Still whole here, as it is moved from earlier only on the path that returns. The error and
    // reason stay set beside the old forecast.
    result.forecast = std::move(cached);  // the old one, or none
    return result;
}

ForecastResult ForecastSource::Impl::fetch(const std::string& key, const std::string& query) {
    if (!net::isWebAddress(base)) {
        // The address may hold a password; the log gets its plain parts only.
        const std::string shown = net::addressForLog(base);
        qCInfo(lcWeather, "the forecast server's address is no web address: %s", shown.c_str());
        return failure(FetchError::CannotConnect,
                       "the forecast server's address is no http or https address: " + shown);
    }
    std::string body;
    const net::TransferResult transfer =
        net::httpGet(base + "/v1/forecast?" + query, requestLimits(options, 1),
                     [&](const char* data, std::size_t size) {
                         body.append(data, size);
                         return true;
                     });
    if (!transfer.ok()) {
        qCInfo(lcWeather, "the forecast of %s: %s", key.c_str(), transfer.reason.c_str());
        return failure(fetchErrorOf(transfer), transfer.reason);
    }
    ForecastAnswer answer = readForecastAnswer(body);
    if (!answer.forecast) {
        qCInfo(lcWeather, "the forecast of %s: %s", key.c_str(), answer.why.c_str());
        return failure(answer.refused ? FetchError::ServiceError : FetchError::BadAnswer,
                       answer.why);
    }
    ForecastResult result;
    result.forecast = std::move(answer.forecast);
    result.forecast->fetchedAt = now();
    result.fresh = true;
    std::string why;
    if (!storeForecastAnswer(fileOf(key), result.forecast->fetchedAt, body, &why)) {
        qCInfo(lcWeather, "the forecast of %s is not kept: %s", key.c_str(), why.c_str());
    }
    boundCacheFolder(folder, options.cacheFiles, options.cacheBytes);
    return result;
}

// The qualified name is needed: a plain serverForLog would find this method itself.
std::string ForecastSource::serverForLog() const {
    return weather::serverForLog(impl_->base);
}

ForecastSource::ForecastSource(std::string baseAddress, std::filesystem::path cacheFolder)
    : ForecastSource(std::move(baseAddress), std::move(cacheFolder), SourceOptions()) {}

ForecastSource::ForecastSource(std::string baseAddress, std::filesystem::path cacheFolder,
                               SourceOptions options)
    : impl_(std::make_unique<Impl>()) {
    while (!baseAddress.empty() && baseAddress.back() == '/') {
        baseAddress.pop_back();
    }
    impl_->base = std::move(baseAddress);
    impl_->folder = std::move(cacheFolder);
    impl_->options = std::move(options);
    // What a writer killed the last time left, and what lies beyond bounds made smaller since.
    boundCacheFolder(impl_->folder, impl_->options.cacheFiles, impl_->options.cacheBytes);
}

ForecastSource::~ForecastSource() = default;

ForecastResult ForecastSource::forecastFor(const Place& place) {
    // What the service itself would answer, without asking it.
    if (!(std::abs(place.latitude) <= 90) || !(std::abs(place.longitude) <= 180)) {
        // Written as !(x <= limit), the test above also turns away NaN, for which the comparison
        // is false.
        return failure(FetchError::ServiceError,
                       "no such place: latitude within ±90, "
                       "longitude within ±180");
    }
    const std::string latitude = places::degreesText(place.latitude);
    const std::string longitude = places::degreesText(place.longitude);
    // Places that give the same text share one lookup, one file and one held failure.
    const std::string key = places::coordinatesText(place.latitude, place.longitude);
    std::unique_lock lock(impl_->mutex);
    if (const auto running = impl_->lookups.find(key); running != impl_->lookups.end()) {
        // Its own share of the Lookup: by the time this thread wakes, Finish has erased the map's
        // entry.
        const std::shared_ptr<Lookup> lookup = running->second;
        lookup->done.wait(lock, [&] { return lookup->finished; });
        return lookup->result;
    }
    const auto lookup = std::make_shared<Lookup>();
    impl_->lookups.emplace(key, lookup);
    // Otherwise the fetch would hold up requests for other places, and lookUp() would lock the
    // mutex a second time.
    lock.unlock();
    // Those who wait are told also when this one ends by an exception.
    struct Finish {
        Impl& impl;
        const std::string& key;
        Lookup& lookup;
        // Runs after the return value has been copied. The entry is erased under the same lock
        // that sets finished, so a newcomer finds either a lookup to wait for or none, and then
        // starts its own.
        ~Finish() {
            const std::lock_guard guard(impl.mutex);
            lookup.finished = true;
            impl.lookups.erase(key);
            lookup.done.notify_all();
        }
    } finish{*impl_, key, *lookup};
    lookup->result = impl_->lookUp(key, forecastQuery(latitude, longitude));
    return lookup->result;
}

std::string forecastQuery(std::string_view latitudes, std::string_view longitudes) {
    return "latitude=" + std::string(latitudes) + "&longitude=" + std::string(longitudes) +
           "&hourly=" + kHourlyVariables + "&current=" + kCurrentVariables +
           "&wind_speed_unit=ms&timezone=auto&forecast_days=" + std::to_string(kRequestedDays);
}

std::int64_t refreshTime(const PlaceForecast& forecast) {
    // The next local midnight after the fetch: the new day's forecast is another one.
    const std::chrono::sys_seconds local(
        std::chrono::seconds(forecast.fetchedAt + forecast.utcOffsetSeconds));
    const auto midnight = std::chrono::floor<std::chrono::days>(local) + std::chrono::days(1);
    const std::int64_t nextDay =
        std::chrono::duration_cast<std::chrono::seconds>(midnight.time_since_epoch()).count() -
        forecast.utcOffsetSeconds;
    // Fetched at 84000 (23:20) with offset 0, the hour would end at 87600, but midnight comes at
    // 86400 and wins. With offset 3600 the local time is 00:20, the next midnight is 169200, and
    // 87600 wins.
    return std::min(forecast.fetchedAt + kFreshSeconds, nextDay);
}

}  // namespace weather
