// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/service_settings.h"

#include <cstdlib>

#include "settings/ini_file.h"

namespace service {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback in home.
std::filesystem::path baseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && home[0] != '\0' ? home : "/") / fallback;
}

}  // namespace

std::filesystem::path settingsFile() {
    return baseFolder("XDG_CONFIG_HOME", ".config") / "brisolt" / "forecasts.ini";
}

std::filesystem::path cacheFolder() {
    return baseFolder("XDG_CACHE_HOME", ".cache") / "brisolt" / "forecasts";
}

std::string weatherAddress(const std::filesystem::path& settings) {
    const std::string address =
        settings::readProfileString(settings.string(), "weather", "address", "");
    return address.empty() ? kDefaultWeatherAddress : address;
}

int newPlacesPerHour(const std::filesystem::path& settings) {
    const int count = settings::profileTextToInt(
        settings::readProfileString(settings.string(), "weather", "new_places_per_hour", ""),
        kNewPlacesPerHour);
    return count >= 0 ? count : kNewPlacesPerHour;
}

}  // namespace service
