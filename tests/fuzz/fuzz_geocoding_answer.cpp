// SPDX-License-Identifier: GPL-3.0-or-later
// A geocoding server's answer of any content: parsed or refused, never a crash; what is taken has
// a name, coordinates on Earth and at most ten places, and a refused answer gives no place.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "property_check.h"
#include "world/geocoding.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::vector<world::FoundPlace> places;
    const bool parsed = world::parseGeocodingAnswer(body, places);
    check(parsed || places.empty(), "a refused answer gives no place");
    check(places.size() <= 10, "at most ten places");
    for (const world::FoundPlace& place : places) {
        check(!place.name.isEmpty() && place.name.size() <= 200, "a name of a bounded length");
        check(std::isfinite(place.latitude) && std::abs(place.latitude) <= 90, "a latitude");
        check(std::isfinite(place.longitude) && std::abs(place.longitude) <= 180, "a longitude");
        check(place.description().startsWith(place.name), "the description begins with the name");
    }
    return 0;
}
