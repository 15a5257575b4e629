// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/place_editing.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "catalogue/names.h"
#include "world/log.h"
#include "world/world.h"

namespace world {
namespace {

// The database's countries, ISO code and folder name, read once per database: a lookup gives up
// to ten places.
std::vector<std::pair<std::string, std::string>> databaseCountries(
    const std::string& locations, const std::string& translations) {
    static std::mutex mutex;
    static std::map<std::string, std::vector<std::pair<std::string, std::string>>> cache;
    // Held while the files are read too, so a second thread asking for the same database waits for
    // the first result instead of parsing it again.
    const std::lock_guard lock(mutex);
    // The newline keeps the two paths apart: without it "a" + "bc" and "ab" + "c" would share one
    // entry.
    const std::string key = locations + '\n' + translations;
    auto countries = cache.find(key);
    if (countries == cache.end()) {
        Translations russian;
        std::string why;
        // Not fatal: after a failed load the table is empty, and the country names come out in the
        // database's own language.
        if (!russian.load(translations, why)) {
            qCInfo(lcWorld) << "no translations:" << why.c_str();
        }
        std::vector<std::pair<std::string, std::string>> names;
        QString error;
        if (!readCountryNames(locations, russian, names, error)) {
            qCInfo(lcWorld) << error;
        }
        countries = cache.emplace(key, std::move(names)).first;
    }
    // Returned by value: the copy is made before the lock is released, so callers go through their
    // own list without holding it.
    return countries->second;
}

}  // namespace

QString countryFolderFor(const FoundPlace& place, const std::string& locations,
                         const std::string& translations) {
    if (!place.countryCode.isEmpty()) {
        for (const auto& [isoCode, name] : databaseCountries(locations, translations)) {
            // An exact comparison, letter case included; the first entry with this code gives the
            // folder.
            if (QString::fromStdString(isoCode) == place.countryCode) {
                return QString::fromStdString(name);
            }
        }
    }
    return catalogue::validName(place.country);
}

catalogue::AddReport addFoundPlace(const std::string& catalogue, const FoundPlace& place, int port,
                                   const std::string& locations, const std::string& translations) {
    QString country = countryFolderFor(place, locations, translations);
    // Empty only when the code matched no country and validName() left nothing of the geocoder's
    // name, as readCountryNames() drops empty names.
    if (country.isEmpty()) {
        country = QStringLiteral("Другие места");
    }
    return catalogue::addPlace(catalogue, country, place.countryCode, place.name, place.region,
                               place.latitude, place.longitude, port);
}

bool removePlace(const std::string& catalogue, const std::string& country,
                 const std::string& locality, QString& error, const std::string& locations,
                 const std::string& translations) {
    // The database is consulted inside the callback, so a removal that never asks for a code
    // doesn't read it.
    return catalogue::removePlace(
        catalogue, country, locality, error, [&](const std::string& folder) {
            std::string isoCode;
            for (const auto& [code, name] : databaseCountries(locations, translations)) {
                if (name == folder) {
                    // The search goes on after a match, so among codes sharing a folder name the
                    // last one stands; with no match the code stays empty.
                    isoCode = code;
                }
            }
            return isoCode;
        });
}

}  // namespace world
