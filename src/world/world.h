// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "world/translations.h"

namespace world {

inline constexpr const char* kLocationsFile = "/usr/share/libgweather-4/Locations.xml";
inline constexpr const char* kTranslationsFile =
    "/usr/share/locale/ru/LC_MESSAGES/libgweather-4.0-locations.mo";

// One place of the world catalogue, its names already fit for the catalogue's folders.
struct Place {
    std::string country;   // the country folder's name
    std::string isoCode;   // the country's ISO 3166 code, "RU"
    std::string locality;  // the playlist's name without ".m3u"
    std::string region;    // the state or province, in Russian where known; may be empty
    double latitude = 0;
    double longitude = 0;
    std::string key;  // its mark in the catalogue's record, see catalogue::placeKey()
};

struct World {
    std::vector<Place> places;
    int countries = 0;           // countries with at least one place
    int translatedNames = 0;     // localities whose Russian name was found
    int withoutCoordinates = 0;  // cities left out for want of coordinates
};

// Tells apart localities of one country whose names agree, letter case ignored: each gets its
// region in brackets ("Уэльва (Андалусия)"); those that still agree get " 2", " 3"... in the order
// given, the first one keeping its name.
void makeNamesUnique(std::vector<Place>& places);

// Reads the location database (libgweather's Locations.xml): every city with coordinates, under
// its country, names translated by translations. False, with the reason in error, when the file
// can't be read or is not such a database.
bool readWorld(const std::string& locationsPath, const Translations& translations, World& world,
               QString& error);

// The country folders of the database by ISO code, for a place found by other means.
bool readCountryNames(const std::string& locationsPath, const Translations& translations,
                      std::vector<std::pair<std::string, std::string>>& isoAndName, QString& error);

}  // namespace world
