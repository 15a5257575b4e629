// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/place_editing.h"

#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalogue/catalogue.h"
#include "catalogue/error_text.h"
#include "catalogue/log.h"
#include "catalogue/names.h"
#include "catalogue/playlist_files.h"
#include "catalogue/record.h"
#include "places/coordinates.h"
#include "places/forecast_address.h"

namespace catalogue {
namespace {

// The place's address already in country/playlist: the same place is not written twice.
bool holdsCoordinates(const std::string& catalogue, const std::string& country,
                      const std::string& playlist, const std::string& coordinates) {
    try {
        // The comparison is of text, not numbers, so it works while coordinatesOfAddress() spells
        // coordinates just as coordinatesText() does.
        return places::coordinatesOfAddress(ReadForecastAddress(country, playlist, catalogue)) ==
               coordinates;
    } catch (const PlaylistError&) {
        return false;  // no playlist to read: the name is taken all the same
    }
}

}  // namespace

// The record is read before the first write, so an unreadable one ends the call with the catalogue
// untouched. Then a name is chosen, the playlist written, and its place recorded last. Failures up
// to the playlist leave ok false with a reason in error.
AddReport addPlace(const std::string& catalogue, const QString& country, const QString& isoCode,
                   const QString& locality, const QString& region, double latitude,
                   double longitude, int port) {
    AddReport report;
    const QString countryName = validName(country);
    const QString localityName = validName(locality);
    if (countryName.isEmpty() || localityName.isEmpty()) {
        report.error = QStringLiteral("У найденного места нет названия, пригодного для каталога.");
        return report;
    }
    report.country = countryName.toStdString();
    Record record;
    if (!readRecord(catalogue, record, report.error)) {
        return report;
    }
    const std::string folder = catalogue + '/' + report.country;
    const std::string coordinates = places::coordinatesText(latitude, longitude);

    // Names in order of preference. For "Kirov" in region "Kaluga" they are "Kirov", "Kirov
    // (Kaluga)", then 98 numbered forms of the latter, from 2 to 99. Without a usable region the
    // numbers go on the bare name.
    QStringList candidates{localityName};
    const QString withRegion =
        validName(localityName + QStringLiteral(" (") + region + QLatin1Char(')'));
    // An empty region would give "Kirov ()", and a result equal to the bare name would be tried
    // twice.
    if (!validName(region).isEmpty() && withRegion != localityName) {
        candidates.append(withRegion);
    }
    const QString numbered = candidates.back();
    for (int number = 2; number < 100; ++number) {
        candidates.append(numberedName(numbered, number));
    }
    std::string path;
    for (const QString& candidate : candidates) {
        const std::string playlist = candidate.toStdString() + ".m3u";
        path = folder + '/' + playlist;
        // The first free name ends the search, and path keeps pointing at it for the write below.
        if (!entryExists(path)) {
            report.locality = candidate.toStdString();
            break;
        }
        // A taken name is passed over unless it holds this very place. In that case nothing is
        // written, the record included: removePlace() adds a missing mark itself when it needs
        // one.
        if (holdsCoordinates(catalogue, report.country, playlist, coordinates)) {
            report.locality = candidate.toStdString();
            report.existed = true;
            report.ok = true;
            return report;
        }
    }
    if (report.locality.empty()) {
        report.error = QStringLiteral("В папке «%1» заняты все названия для «%2».")
                           .arg(countryName, localityName);
        return report;
    }
    // The catalogue comes first because ensureFolder() makes one level only. Both leave their
    // reason in errno.
    if (!ensureCatalogueFolder(catalogue) || !ensureFolder(folder)) {
        report.error = QStringLiteral("Не удалось создать папку «%1»: %2")
                           .arg(fromBytes(folder), errorText(errno));
        return report;
    }
    // Only where the name is still free: a playlist made meanwhile stays its maker's.
    if (!writeNewSynced(path, places::forecastAddress(latitude, longitude, port) + '\n',
                        report.error)) {
        return report;
    }
    const std::string key = placeKey(isoCode.toStdString(), latitude, longitude);
    // A place once removed by hand and now added again still has its key here, so it gets no
    // second line.
    if (!record.keys.contains(key)) {
        record.lines.push_back(recordLine(key, report.country, report.locality));
        QString recordError;
        if (!writeRecord(catalogue, record, recordError)) {
            // The playlist is there; only a later make might not know it.
            qCInfo(lcCatalogue) << recordError;
        }
    }
    report.ok = true;
    return report;
}

// The address is read first, since the coordinates for the record come from the playlist itself.
// The record is written before the file is deleted: a failure between the two leaves a playlist
// that is already recorded, not a removed one that the record doesn't know.
bool removePlace(const std::string& catalogue, const std::string& country,
                 const std::string& locality, QString& error, const IsoCodeOf& isoCodeOf) {
    // Both names become parts of a path that is deleted, so they are checked before being joined.
    if (!staysInFolder(country) || !staysInFolder(locality)) {
        error = QStringLiteral("Название не может быть пустым или содержать «/».");
        return false;
    }
    const std::string folder = catalogue + '/' + country;
    const std::string playlist = locality + ".m3u";
    const std::string path = folder + '/' + playlist;
    std::string address;
    try {
        address = ReadForecastAddress(country, playlist, catalogue);
    } catch (const PlaylistError& failure) {
        const bool missing = failure.errorNumber() == 2 || failure.errorNumber() == 3;
        // arg() fills by number, not by order in the sentence: the locality goes to %1 and the
        // country to %2. Given both at once, it leaves a "%2" inside a name alone.
        error = missing ? QStringLiteral("В стране «%2» нет населённого пункта «%1».")
                              .arg(fromBytes(locality), fromBytes(country))
                        : QStringLiteral("Не удалось прочитать «%1»: %2.")
                              .arg(fromBytes(path), fromBytes(failure.what()));
        return false;
    }
    Record record;
    if (!readRecord(catalogue, record, error)) {
        return false;  // removed, it could come back: keep it
    }
    // With an empty key this is "\tGuinea/Boke.m3u". The leading tab makes the match cover the
    // whole playlist field; without it, a line for "Equatorial Guinea/Boke.m3u" would match too.
    const std::string recorded = recordLine({}, country, locality);
    const bool known =
        std::any_of(record.lines.begin(), record.lines.end(),
                    [&](const std::string& line) { return line.ends_with(recorded); });
    const std::string coordinates = places::coordinatesOfAddress(address);
    // An address without coordinates gives nothing to make a mark of, so the record stays as it is
    // and the removal goes on.
    if (!known && !coordinates.empty()) {
        // An empty std::function would throw when called. The empty code used instead becomes "--"
        // in placeMark().
        const std::string isoCode = isoCodeOf ? isoCodeOf(country) : std::string();
        record.lines.push_back(recordLine(placeMark(isoCode, coordinates), country, locality));
        if (!writeRecord(catalogue, record, error)) {
            return false;  // removed, it could come back: keep it
        }
    }
    if (unlink(path.c_str()) != 0) {
        error =
            QStringLiteral("Не удалось удалить «%1»: %2").arg(fromBytes(path), errorText(errno));
        return false;
    }
    // rmdir() takes away only an empty folder, so a country with other places left fails here as a
    // matter of course; POSIX allows either error number for that. Other reasons are just logged,
    // as the place itself is gone by now.
    if (rmdir(folder.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST) {
        qCInfo(lcCatalogue) << "country folder kept:" << folder.c_str() << std::strerror(errno);
    }
    return true;
}

}  // namespace catalogue
