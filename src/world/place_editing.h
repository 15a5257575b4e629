// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

#include "brisolt_version.h"
#include "catalogue/place_editing.h"
#include "world/geocoding.h"
#include "world/world.h"

// Places added to the catalogue and removed from it by hand, their countries as the world
// catalogue names them.
namespace world {

// The country folder for a place found by name: the database's name of its country code (as
// the world catalogue names it), else the name the geocoding gave.
QString countryFolderFor(const FoundPlace& place, const std::string& locations = kLocationsFile,
                         const std::string& translations = kTranslationsFile);

// catalogue::addPlace() for a place found by name, into the folder countryFolderFor() gives.
catalogue::AddReport addFoundPlace(const std::string& catalogue, const FoundPlace& place,
                                   int port = brisolt::kForecastPort,
                                   const std::string& locations = kLocationsFile,
                                   const std::string& translations = kTranslationsFile);

// catalogue::removePlace(); a playlist the record does not name is marked by the database's code
// of its country.
bool removePlace(const std::string& catalogue, const std::string& country,
                 const std::string& locality, QString& error,
                 const std::string& locations = kLocationsFile,
                 const std::string& translations = kTranslationsFile);

}  // namespace world
