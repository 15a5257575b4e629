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
    std::string key;  // its mark in the catalogue's record, see placeKey()
};

struct World {
    std::vector<Place> places;
    int countries = 0;           // countries with at least one place
    int translatedNames = 0;     // localities whose Russian name was found
    int withoutCoordinates = 0;  // cities left out for want of coordinates
};

// The name made fit for a catalogue folder or playlist: every "." left out (it would cut a
// locality's name and makes a country's folder no country), "/" and "\" become "-", control
// characters other than blanks go, runs of blanks become one, blanks at either end go, and the name
// is cut to kMaxNameCharacters characters so that "data/<country>/<locality>.m3u" stays within the
// catalogue's 259. Empty when nothing is left.
inline constexpr int kMaxNameCharacters = 120;
QString validName(const QString& name);

// "name N", the name cut first where both would exceed kMaxNameCharacters.
QString numberedName(const QString& name, int number);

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
