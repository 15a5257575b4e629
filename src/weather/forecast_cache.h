// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "weather/day_forecast.h"

// One file per place, "NAME.forecast": a line "brisolt-forecast 1 FETCHED" (seconds since the
// epoch), then the service's answer as it came, so that a better reading of answers also reads
// the old ones.
namespace weather {

inline constexpr const char* kForecastFileEnding = ".forecast";

// The forecast kept in file, with its fetch time; empty when there is none (why empty too) or
// when it can't be read (why says so, for the log).
std::optional<PlaceForecast> readCachedForecast(const std::filesystem::path& file,
                                                std::string* why);

// Replaces file whole with answer, fetched at fetchedAt; false, with why, when it can't.
bool storeForecastAnswer(const std::filesystem::path& file, std::int64_t fetchedAt,
                         std::string_view answer, std::string* why);

// Keeps the forecast files of folder within maxFiles and maxBytes, the oldest changed going
// first, and removes the temporary files that a writer killed meanwhile left. Other files are
// left alone and not counted.
void boundCacheFolder(const std::filesystem::path& folder, std::size_t maxFiles,
                      std::uintmax_t maxBytes);

}  // namespace weather
