// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "brisolt_version.h"
#include "catalogue/catalogue.h"
#include "world/world.h"

// The world catalogue made in the catalogue folder from the location database: playlists
// written whole, and each place named in the record (catalogue/record.h), so that a catalogue the
// user has changed keeps every change.
namespace world {

struct MakeOptions {
    std::string catalogue = catalogue::kCatalogueFolder;
    std::string locations = kLocationsFile;
    std::string translations = kTranslationsFile;
    int port = brisolt::kForecastPort;
    bool force = false;  // read the database even when the record says it was used already
    // Called with each playlist's or new country folder's path found free, before it is put
    // there: a test's way to make that name meanwhile, as another program might.
    std::function<void(const std::string& path)> foundFree;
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
    int keptUsers = 0;      // a file of that name was there already, or came meanwhile: left
    int keptRecorded = 0;   // in the record already: written before, or removed since
};

// Adds to the catalogue every place of the database that the record does not name: a playlist
// whose name is taken, also one taken while it was written, is left alone. Each playlist is
// written under a temporary name and given its own only where no file bears it, so that a
// failure (a full disk) leaves no part of one; the disk is synced once at the end, then the
// record replaced. A missing folder is made. A record that is there but can't be read stops it
// before anything is written.
MakeReport makeCatalogue(const MakeOptions& options);

}  // namespace world
