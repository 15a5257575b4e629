// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

// Places found by name through Open-Meteo's geocoding API (or a server that answers the same).
namespace world {

inline constexpr const char* kGeocodingBaseAddress = "https://geocoding-api.open-meteo.com";
// The settings file's section and key that name another server, and the environment variable
// that overrides both (for tests and self-hosted servers).
inline constexpr const char* kGeocodingSection = "GEOCODING";
inline constexpr const char* kGeocodingKey = "BaseAddress";
inline constexpr const char* kGeocodingEnvironment = "BRISOLT_GEOCODING_ADDRESS";

struct FoundPlace {
    QString name;
    QString region;       // admin1; may be empty
    QString country;      // in Russian as the server names it; may be empty
    QString countryCode;  // ISO 3166, "RU"; may be empty
    double latitude = 0;
    double longitude = 0;

    // "Тула, Тульская область, Россия"
    QString description() const;
};

struct Geocoding {
    std::vector<FoundPlace> places;
    QString error;  // why nothing could be looked up, in words for the user; empty when it worked
};

struct GeocodingLimits {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{15000};
    std::chrono::milliseconds stallTimeout{8000};
    std::size_t maxAnswer = std::size_t{512} * 1024;
};

// The base address: the environment variable, else the settings file's, else Open-Meteo's.
std::string geocodingBaseAddress(const std::string& settingsFile);

// The places named so, up to ten, best first. Setting cancelled ends the request within a
// second, with an error.
Geocoding findPlaces(const std::string& baseAddress, const QString& name,
                     const std::atomic<bool>* cancelled = nullptr,
                     const GeocodingLimits& limits = {});

// The answer's places; false when it is no such answer.
bool parseGeocodingAnswer(const std::string& body, std::vector<FoundPlace>& places);

}  // namespace world
