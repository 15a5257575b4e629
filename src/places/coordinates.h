// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A place's coordinates as the forecast addresses, the weather cache and the catalogue's record
// write them, "55.7558,37.6173", and as the forecast service reads them. Plain C++: no Qt.
namespace places {

struct Coordinates {
    double latitude = 0;   // -90 ... 90
    double longitude = 0;  // -180 ... 180
};

// "55.7558": four decimals (about 11 m), a full stop whatever the locale; a half goes away from
// zero, and "-0.0000" is written "0.0000".
std::string degreesText(double degrees);

// "55.7558,37.6173": the latitude and the longitude, each as degreesText() writes it.
std::string coordinatesText(double latitude, double longitude);

// The same pair in the shortest text that reads back as the very same numbers: "55.7558,37.6173",
// "-90,0.5".
std::string exactCoordinatesText(double latitude, double longitude);

// Reads "LAT,LON". Each number is "-"?digits["."digits]: one to three digits before the point, at
// most 12 after it, no sign "+", exponent, blanks, hexadecimal or "inf". The latitude is within
// ±90, the longitude within ±180; "-0" reads as 0. Empty for anything else.
std::optional<Coordinates> parseCoordinates(std::string_view text);

}  // namespace places
