// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "brisolt_version.h"

// A place added to the catalogue or removed from it by hand, each named in the record (see
// record.h), so that making the catalogue again neither writes it twice nor brings it back.
namespace catalogue {

struct AddReport {
    bool ok = false;
    QString error;
    std::string country;   // the folder's name
    std::string locality;  // the playlist's name without ".m3u"
    bool existed = false;  // the place was in the catalogue already: nothing written
};

// Writes one place's playlist into country (made if missing) and names it in the record. A
// name taken by another place gets the region in brackets, then a number; the same place
// (same coordinates) already there is left as it is. Both names are made valid (validName()).
AddReport addPlace(const std::string& catalogue, const QString& country, const QString& isoCode,
                   const QString& locality, const QString& region, double latitude,
                   double longitude, int port = brisolt::kForecastPort);

// The ISO code of a country folder's country; empty when unknown.
using IsoCodeOf = std::function<std::string(const std::string& country)>;

// Removes country/locality.m3u and keeps its place in the record, so that making the catalogue
// again does not bring it back; a country folder left empty goes too. A playlist the record does
// not name is marked by isoCodeOf(country), asked only then.
bool removePlace(const std::string& catalogue, const std::string& country,
                 const std::string& locality, QString& error, const IsoCodeOf& isoCodeOf);

}  // namespace catalogue
