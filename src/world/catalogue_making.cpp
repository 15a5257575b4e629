// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/catalogue_making.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "catalogue/error_text.h"
#include "catalogue/playlist_files.h"
#include "catalogue/record.h"
#include "places/forecast_address.h"
#include "settings/replacing_file.h"
#include "world/log.h"

namespace world {
namespace {

// Turns the location database into folders of playlists, one per country, and records which places
// were dealt with. makeCatalogue compares a stamp of the input files and the port with the
// recorded one, reads the translations and then the world, gives the places distinct keys and
// hands the unrecorded ones on country by country. writeCountry tries writeNewCountry where no
// folder exists yet, and otherwise goes playlist by playlist. Record and report are shared by
// reference: a key goes in before the writing and comes out again if its place was not dealt with.
// The record is saved last, even after a failed write.
std::string sourceOf(const MakeOptions& options) {
    std::string source;
    for (const std::string* path : {&options.locations, &options.translations}) {
        struct stat info {};
        if (stat(path->c_str(), &info) == 0) {
            // Size and modification time stand in for the contents, so nothing is read here. With
            // a database of 5000 bytes, no translations file and port 8080 the stamp looks like
            // "5000:1700000000.25 - port 8080". The "-" matters: translations installed later
            // change the stamp and so cause a new run.
            source += std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) +
                      '.' + std::to_string(info.st_mtim.tv_nsec) + ' ';
        } else {
            source += "- ";
        }
    }
    return source + "port " + std::to_string(options.port);
}

std::string playlistText(const Place& place, int port) {
    return places::forecastAddress(place.latitude, place.longitude, port) + '\n';
}

// A country new to the catalogue: its folder made under a temporary name, then renamed into
// place, so that the lists never show a part of it and a failure leaves nothing. Saves a
// rename and a look-up per playlist.
bool writeNewCountry(const MakeOptions& options, const std::vector<const Place*>& places,
                     MakeReport& report) {
    const std::string folder = options.catalogue + '/' + places.front()->country;
    const std::string temporary = catalogue::temporaryName(folder);
    if (mkdir(temporary.c_str(), 0777) != 0) {
        report.error = QStringLiteral("Не удалось создать папку «%1»: %2")
                           .arg(catalogue::fromBytes(folder), catalogue::errorText(errno));
        return false;
    }
    // Nobody else's files are expected under the temporary name, so only the folder as a whole has
    // to find its name free, at the rename below.
    for (const Place* place : places) {
        int error = 0;
        if (!catalogue::writeNew(temporary + '/' + place->locality + ".m3u",
                                 playlistText(*place, options.port), error)) {
            report.error =
                QStringLiteral("Не удалось записать «%1/%2.m3u»: %3")
                    .arg(catalogue::fromBytes(folder), catalogue::fromBytes(place->locality),
                         catalogue::errorText(error));
            catalogue::removeFolder(temporary);
            return false;
        }
    }
    if (options.foundFree) {
        options.foundFree(folder);
    }
    // A false return with report.error still empty tells writeCountry to go on with single
    // playlists; with an error set it gives the country up.
    if (!settings::moveToFreeName(temporary, folder)) {
        // Made by someone else meanwhile: written playlist by playlist instead.
        qCInfo(lcWorld) << "country folder appeared meanwhile:" << folder.c_str();
        catalogue::removeFolder(temporary);
        return false;
    }
    // Counted only once the folder bears its own name, so a discarded temporary folder adds
    // nothing to the total.
    report.written += static_cast<int>(places.size());
    return true;
}

// The places of one country that the record does not name yet, written and then recorded;
// a name taken in the catalogue is left as it is.
void writeCountry(const MakeOptions& options, const std::vector<const Place*>& places,
                  catalogue::Record& record, MakeReport& report) {
    // The list must not be empty, which makeCatalogue checks before the call.
    const std::string folder = options.catalogue + '/' + places.front()->country;
    const auto recordAll = [&] {
        for (const Place* place : places) {
            record.lines.push_back(
                catalogue::recordLine(place->key, place->country, place->locality));
        }
    };
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link of this name counts as present and
    // the quick way is not taken.
    if (lstat(folder.c_str(), &info) != 0 && errno == ENOENT) {
        if (writeNewCountry(options, places, report)) {
            recordAll();
            return;
        }
        if (!report.error.isEmpty()) {
            for (const Place* place : places) {
                // makeCatalogue has already put these keys into the record. They are taken out
                // because no line was added for them, which keeps keys and lines in step.
                record.keys.erase(place->key);
            }
            return;
        }
    }
    if (!catalogue::ensureFolder(folder)) {
        // A file of the user's bears the country's name: the country is left out, unrecorded.
        qCInfo(lcWorld) << "country folder not made:" << folder.c_str() << std::strerror(errno);
        // report.error stays empty here, so makeCatalogue goes on with the next country.
        for (const Place* place : places) {
            record.keys.erase(place->key);
        }
        return;
    }
    for (const Place* place : places) {
        const std::string path = folder + '/' + place->locality + ".m3u";
        // After a failure the loop runs on without writing, only to take out the keys of the
        // places that were not reached.
        if (!report.error.isEmpty()) {
            record.keys.erase(place->key);
            continue;
        }
        if (catalogue::entryExists(path)) {
            // A kept file still gets its record line below, so a later run leaves the place alone
            // even if the user has removed the file by then.
            ++report.keptUsers;
        } else {
            if (options.foundFree) {
                options.foundFree(path);
            }
            int error = 0;
            // The name may be taken between the look-up above and this write. EEXIST reports that
            // case, which counts as a kept file and not as a failure.
            if (catalogue::writeWhole(path, playlistText(*place, options.port), error)) {
                ++report.written;
            } else if (error == EEXIST) {
                ++report.keptUsers;  // made meanwhile: its maker's
            } else {
                report.error = QStringLiteral("Не удалось записать «%1»: %2")
                                   .arg(catalogue::fromBytes(path), catalogue::errorText(error));
                record.keys.erase(place->key);
                continue;
            }
        }
        record.lines.push_back(catalogue::recordLine(place->key, place->country, place->locality));
    }
}

}  // namespace

MakeReport makeCatalogue(const MakeOptions& options) {
    MakeReport report;
    catalogue::Record record;
    if (!catalogue::readRecord(options.catalogue, record, report.error)) {
        return report;
    }
    // Taken before the files are read: if one is replaced during the run, the record holds the
    // older stamp and the next run reads them again.
    const std::string source = sourceOf(options);
    if (!options.force && record.source == source) {
        report.ok = true;
        report.upToDate = true;
        return report;
    }

    Translations translations;
    std::string why;
    // A failed load is only a warning, and the world is still read with the names left
    // untranslated.
    if (!translations.load(options.translations, why)) {
        report.warning =
            QStringLiteral(
                "Нет русских названий из «%1» (%2): названия остаются "
                "английскими.")
                .arg(catalogue::fromBytes(options.translations), catalogue::fromBytes(why));
    }
    World world;
    if (!readWorld(options.locations, translations, world, report.error)) {
        return report;
    }
    report.countries = world.countries;
    report.places = static_cast<int>(world.places.size());
    report.translated = world.translatedNames;

    if (!catalogue::ensureCatalogueFolder(options.catalogue)) {
        report.error =
            QStringLiteral("Не удалось создать папку каталога «%1»: %2")
                .arg(catalogue::fromBytes(options.catalogue), catalogue::errorText(errno));
        return report;
    }
    // Places with the same country code and coordinates would share a key, so repeats are
    // numbered: the second gets " #2", the third " #3". The numbers follow the order of
    // world.places, so a change of that order would move keys from one place to another.
    std::map<std::string, int> seen;
    for (Place& place : world.places) {
        place.key = catalogue::placeKey(place.isoCode, place.latitude, place.longitude);
        const int n = ++seen[place.key];
        if (n > 1) {
            place.key += " #" + std::to_string(n);
        }
    }
    // Takes one run of neighbouring places with the same country at a time and stops at the first
    // error, so the keys of later countries are not touched. The pointers collected here stay
    // valid because world.places is not changed during the loop.
    for (auto begin = world.places.begin();
         begin != world.places.end() && report.error.isEmpty();) {
        auto end = begin;
        std::vector<const Place*> country;
        while (end != world.places.end() && end->country == begin->country) {
            // The insertion is also the look-up: it fails for a key that the record already holds.
            if (record.keys.insert(end->key).second) {
                country.push_back(&*end);
            } else {
                ++report.keptRecorded;
            }
            ++end;
        }
        begin = end;
        if (!country.empty()) {
            writeCountry(options, country, record, report);
        }
    }
    // What was written before a failure is recorded all the same; the next run adds the rest.
    if (report.error.isEmpty()) {
        // After an error the old stamp stays, so the next run does not take the early return
        // above.
        record.source = source;
    }
    QString recordError;
    // The record is written whatever happened before, but an earlier error is the one the user
    // gets to see.
    if (!catalogue::writeRecord(options.catalogue, record, recordError) && report.error.isEmpty()) {
        report.error = recordError;
    }
    report.ok = report.error.isEmpty();
    return report;
}

}  // namespace world
