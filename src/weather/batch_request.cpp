// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/batch_request.h"

#include <algorithm>
#include <charconv>

#include "net/http_get.h"
#include "places/coordinates.h"
#include "weather/forecast_answer.h"
#include "weather/forecast_request.h"
#include "weather/log.h"

namespace weather {
namespace {

// Open-Meteo's own default when a query names no days.
constexpr int kDefaultDays = 7;

// Fetches the forecasts of many places with one HTTP request and works out how many calls such a
// request counts for. A place is known only by its position, so the order must hold from the
// coordinate lists through the answers to the results. A failure of the whole request is copied to
// each place here, while a failure within one entry stays with its place. weightedCalls() stands
// apart: it sends nothing and reads only the query's text.
BatchAnswer everyPlace(std::size_t places, FetchError error, const std::string& reason,
                       long status) {
    ForecastResult failure;
    failure.error = error;
    failure.reason = reason;
    return {std::vector<ForecastResult>(places, failure), status};
}

}  // namespace

BatchAnswer fetchForecasts(const std::string& base, const std::vector<Place>& places,
                           const SourceOptions& options, std::int64_t now) {
    std::string latitudes;
    std::string longitudes;
    for (const Place& place : places) {
        // Both lists grow in the same pass, so the nth latitude and the nth longitude belong to
        // one place.
        latitudes += (latitudes.empty() ? "" : ",") + places::degreesText(place.latitude);
        longitudes += (longitudes.empty() ? "" : ",") + places::degreesText(place.longitude);
    }
    std::string body;
    const net::TransferResult transfer = net::httpGet(
        base + "/v1/forecast?" + forecastQuery(latitudes, longitudes),
        requestLimits(options, places.size()), [&](const char* data, std::size_t size) {
            // The body can come in several pieces, so each is appended and parsing waits for the
            // end.
            body.append(data, size);
            return true;
        });
    if (!transfer.ok()) {
        qCInfo(lcWeather, "the forecasts of %zu places: %s", places.size(),
               transfer.reason.c_str());
        return everyPlace(places.size(), fetchErrorOf(transfer), transfer.reason, transfer.status);
    }
    std::string why;
    std::vector<ForecastAnswer> answers = readForecastAnswers(body, places.size(), &why);
    if (answers.empty()) {
        qCInfo(lcWeather, "the forecasts of %zu places: %s", places.size(), why.c_str());
        // The status is kept, so a successful HTTP status can stand beside results that all
        // failed.
        return everyPlace(places.size(), FetchError::BadAnswer, why, transfer.status);
    }
    BatchAnswer batch;
    batch.status = transfer.status;
    for (ForecastAnswer& answer : answers) {
        ForecastResult result;
        if (answer.forecast) {
            result.forecast = std::move(answer.forecast);
            // The whole batch bears the caller's one time, not the moment each entry was read.
            result.forecast->fetchedAt = now;
            result.fresh = true;
        } else {
            result.error = answer.refused ? FetchError::ServiceError : FetchError::BadAnswer;
            result.reason = answer.why;
        }
        batch.results.push_back(std::move(result));
    }
    return batch;
}

// For 30 variables the share is 3. Over 7 days 3 × 7 / 14 is 1.5, so a place costs 3; over 28 days
// it costs 6, and 100 places cost 600.
double weightedCalls(std::string_view query, std::size_t places) {
    int variables = 0;
    int days = kDefaultDays;
    while (!query.empty()) {
        const std::string_view field = query.substr(0, query.find('&'));
        // The extra 1 drops the "&"; the last field has none, and without the min the prefix would
        // run past the end.
        query.remove_prefix(std::min(query.size(), field.size() + 1));
        const std::size_t equals = field.find('=');
        const std::string_view name = field.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
        if (name == "daily" || name == "hourly" || name == "current" || name == "minutely_15") {
            // One more than the commas: "a,b,c" counts 3. An empty value counts nothing.
            variables += value.empty() ? 0 : static_cast<int>(std::ranges::count(value, ',')) + 1;
        } else if (name == "forecast_days") {
            // When no number can be read, days keeps its default.
            std::from_chars(value.data(), value.data() + value.size(), days);
        }
    }
    const double share = variables / 10.0;
    const double each = std::max({1.0, share, share * days / 14.0});
    return each * static_cast<double>(places);
}

}  // namespace weather
