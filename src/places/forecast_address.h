// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "brisolt_version.h"

// A playlist's address of a place's forecast at the forecast service,
// "http://127.0.0.1:47380/55.7558,37.6173/0.mp3". Plain C++: no Qt.
namespace places {

// The address of today's forecast of the place, its coordinates as coordinatesText() writes them.
std::string forecastAddress(double latitude, double longitude, int port = brisolt::kForecastPort);

// The coordinates of a forecast address as it writes them: "…/55.7558,37.6173/0.mp3" gives
// "55.7558,37.6173". Empty when the part before the last "/" is no coordinates that
// parseCoordinates() reads.
std::string coordinatesOfAddress(std::string_view address);

// The address of a forecast's text, beside its sound on any server: the sound's address with
// ".txt" for the ".mp3" (any letter case) that it ends in; empty for an address that ends
// otherwise.
std::string forecastTextAddress(std::string_view soundAddress);

}  // namespace places
