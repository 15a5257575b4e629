// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

#include "brisolt_version.h"
#include "catalogue/catalogue.h"
#include "world/geocoding.h"
#include "world/world.h"

// The world catalogue in the catalogue folder: playlists written whole, and the record of what
// was written, so that a catalogue the user has changed keeps every change.
namespace world {

// In the catalogue folder; its "." keeps it from being listed as a country. Each line after the
// comments is a place's key (see placeKey()), a tab and the playlist it was written as (or found
// as).
inline constexpr const char* kRecordFile = ".catalogue-made";

// A place's mark in the record: its country's ISO code ("--" for none) and its coordinates,
// "RU 55.7558,37.6173", so that a name changed by a newer translation or by the user is still the
// same place. The n-th place of the database with the same mark gets " #n". The coordinates are
// written as places::coordinatesText() writes them.
std::string placeKey(const std::string& isoCode, double latitude, double longitude);

struct MakeOptions {
    std::string catalogue = catalogue::kCatalogueFolder;
    std::string locations = kLocationsFile;
    std::string translations = kTranslationsFile;
    int port = brisolt::kForecastPort;
    bool force = false;  // read the database even when the record says it was used already
};

struct MakeReport {
    bool ok = false;
    QString error;          // why not, in words for the user
    QString warning;        // what went wrong without stopping it (the translations)
    bool upToDate = false;  // the record names this very database: nothing was read
    int countries = 0;      // in the database, with at least one place
    int places = 0;         // in the database, with coordinates
    int translated = 0;     // of those, with a Russian name
    int written = 0;        // playlists written now
    int keptUsers = 0;      // a file of that name was there already and was left as it was
    int keptRecorded = 0;   // in the record already: written before, or removed since
};

// Adds to the catalogue every place of the database that the record does not name: a playlist
// whose name is taken is left alone. Each playlist is written under a temporary name and
// renamed, so that a failure (a full disk) leaves no part of one; the disk is synced once at
// the end, then the record replaced. A missing folder is made.
MakeReport makeCatalogue(const MakeOptions& options);

struct AddReport {
    bool ok = false;
    QString error;
    std::string country;   // the folder's name
    std::string locality;  // the playlist's name without ".m3u"
    bool existed = false;  // the place was in the catalogue already: nothing written
};

// Writes one place's playlist into country (made if missing) and names it in the record. A
// name taken by another place gets the region in brackets, then a number; the same place
// (same coordinates) already there is left as it is.
AddReport addPlace(const std::string& catalogue, const QString& country, const QString& isoCode,
                   const QString& locality, const QString& region, double latitude,
                   double longitude, int port = brisolt::kForecastPort);

// The country folder for a place found by name: the database's name of its country code (as
// the world catalogue names it), else the name the geocoding gave.
QString countryFolderFor(const FoundPlace& place, const std::string& locations = kLocationsFile,
                         const std::string& translations = kTranslationsFile);

// addPlace() for a place found by name, into the folder countryFolderFor() gives.
AddReport addFoundPlace(const std::string& catalogue, const FoundPlace& place,
                        int port = brisolt::kForecastPort,
                        const std::string& locations = kLocationsFile,
                        const std::string& translations = kTranslationsFile);

// Removes country/locality.m3u and keeps its place in the record, so that making the catalogue
// again does not bring it back; a country folder left empty goes too. A playlist the record does
// not name is marked by the database's code of its country.
bool removePlace(const std::string& catalogue, const std::string& country,
                 const std::string& locality, QString& error,
                 const std::string& locations = kLocationsFile,
                 const std::string& translations = kTranslationsFile);

}  // namespace world
