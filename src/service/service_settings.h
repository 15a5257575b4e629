// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

// Where the service's settings and cache live. Plain C++: no Qt.
namespace service {

inline constexpr const char* kDefaultWeatherAddress = "https://api.open-meteo.com";

// $XDG_CONFIG_HOME/brisolt/forecasts.ini (else ~/.config/...).
std::filesystem::path settingsFile();
// $XDG_CACHE_HOME/brisolt/forecasts (else ~/.cache/...).
std::filesystem::path cacheFolder();
// The weather server's base address: [weather] address= of the settings file, else Open-Meteo's.
std::string weatherAddress(const std::filesystem::path& settings);
// How many places with no forecast kept may be asked for within an hour: [weather]
// new_places_per_hour= of the settings file (0: any number), else kNewPlacesPerHour.
inline constexpr int kNewPlacesPerHour = 100;
int newPlacesPerHour(const std::filesystem::path& settings);

// The voice chosen to speak the forecasts: [voice] name= (an RHVoice voice's name, or "eSpeak");
// empty when none was chosen.
std::string chosenVoice(const std::filesystem::path& settings);
// Keeps the choice in the settings file; false, with errno, when it can't be written.
bool keepChosenVoice(const std::filesystem::path& settings, const std::string& voice);
// A private RHVoice data folder beside the system's: [voice] rhvoice data= (its languages/ and
// voices/, as in /usr/share/RHVoice); empty when none is named.
std::filesystem::path rhvoiceData(const std::filesystem::path& settings);

}  // namespace service
