// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/service_settings.h"

#include "settings/ini_file.h"
#include "settings/user_folder.h"

namespace service {

// Finds the settings file and the cache folder under the user's folders, and reads or writes
// single values of that file. Nothing is kept in memory: each read goes through the settings layer
// again, with the path the caller passes.
std::filesystem::path settingsFile() {
    return settings::userFolder("XDG_CONFIG_HOME", ".config") / "brisolt" / "forecasts.ini";
}

std::filesystem::path cacheFolder() {
    return settings::userFolder("XDG_CACHE_HOME", ".cache") / "brisolt" / "forecasts";
}

std::string weatherAddress(const std::filesystem::path& settings) {
    const std::string address =
        settings::readProfileString(settings.string(), "weather", "address", "");
    // An address that is present but empty counts as not set.
    return address.empty() ? kDefaultWeatherAddress : address;
}

int newPlacesPerHour(const std::filesystem::path& settings) {
    const int count = settings::profileTextToInt(
        settings::readProfileString(settings.string(), "weather", "new_places_per_hour", ""),
        kNewPlacesPerHour);
    // Zero is a real setting and passes; a negative count doesn't, so -5 gives 100.
    return count >= 0 ? count : kNewPlacesPerHour;
}

std::string chosenVoice(const std::filesystem::path& settings) {
    return settings::readProfileString(settings.string(), "voice", "name", "");
}

bool keepChosenVoice(const std::filesystem::path& settings, const std::string& voice) {
    // A failure here is not reported by itself: the result of the write below decides.
    std::error_code ignored;
    std::filesystem::create_directories(settings.parent_path(), ignored);
    return settings::writeProfileString(settings.string(), "voice", "name", voice);
}

std::filesystem::path rhvoiceData(const std::filesystem::path& settings) {
    return settings::readProfileString(settings.string(), "voice", "rhvoice data", "");
}

}  // namespace service
