// SPDX-License-Identifier: GPL-3.0-or-later
// A request path of any bytes, against the forecast address rule: an accepted path names a place
// in range and a forecast 0 ... 5, its sound or its text, reads the same from its own shortest
// form, and is made only of the characters an address may hold. A path of that shortest form is
// always accepted.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "property_check.h"
#include "service/forecast_path.h"

namespace {

using fuzz::check;

bool addressCharacters(const std::string& path) {
    for (const char c : path) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ',' || c == '/' || c == 'm' ||
              c == 'p' || c == 't' || c == 'x')) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string path = input.ConsumeRemainingBytesAsString();
    const auto parsed = service::parseForecastPath(path);
    const auto* forecast = std::get_if<service::ForecastPath>(&parsed);
    if (forecast == nullptr) {
        return 0;
    }
    check(forecast->latitude >= -90 && forecast->latitude <= 90, "latitude in -90 ... 90");
    check(forecast->longitude >= -180 && forecast->longitude <= 180, "longitude in -180 ... 180");
    check(forecast->number >= 0 && forecast->number <= 5, "forecast number in 0 ... 5");
    check(addressCharacters(path), "only an address's characters are accepted");
    check(path.ends_with(std::to_string(forecast->number) + (forecast->text ? ".txt" : ".mp3")),
          "the number and the ending are the file's");

    const std::string shortest = service::forecastPathText(*forecast);
    const auto again = service::parseForecastPath(shortest);
    const auto* reread = std::get_if<service::ForecastPath>(&again);
    check(reread != nullptr, "the shortest form is accepted");
    check(reread->latitude == forecast->latitude && reread->longitude == forecast->longitude &&
              reread->number == forecast->number && reread->text == forecast->text,
          "the shortest form reads as the same forecast");
    check(service::forecastPathText(*reread) == shortest, "the shortest form is stable");
    return 0;
}
