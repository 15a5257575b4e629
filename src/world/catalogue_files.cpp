// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/catalogue_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "catalogue/error_text.h"
#include "places/coordinates.h"
#include "places/forecast_address.h"
#include "settings/replacing_file.h"
#include "world/log.h"

namespace world {
namespace {

// Keeps a folder of playlists, one per place and grouped by country, in step with a place
// database, and remembers in a record file which places were dealt with. A make compares the
// database's fingerprint with the recorded one, gives each place a key, writes the playlists whose
// keys are new, one country at a time, and then rewrites the record. Adding or removing a single
// place works on the same record, so a later make neither writes that place again nor brings it
// back. The order matters: an addition writes the playlist before the record, a removal writes the
// record before it deletes the playlist. Low-level helpers report failures through errno or an
// error number, which the callers turn into text for the user.
constexpr const char* kRecordHeader =
    "# Brisolt's world catalogue: the places that brisolt-catalogue has written here, or found\n"
    "# here already. A place named here is never written again, so that one the user removed\n"
    "# stays removed. Each line: the place's country code and coordinates, a tab, its playlist.\n";
constexpr const char* kSourcePrefix = "# made from: ";

// The record file in memory. The keys are for look-ups only; writeRecord() saves the lines, so a
// key without its line is forgotten once the run ends.
struct Record {
    std::string source;  // the database it was last made from, see sourceOf()
    std::set<std::string> keys;
    std::vector<std::string> lines;  // as read, to be written again
};

QString systemError(int error) {
    return catalogue::errorText(error);
}

QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A fingerprint made of each database file's size and modification time, then the port; the
// contents are not read. A first file of 1200 bytes with time 50.7, a second one missing and port
// 8080 give "1200:50.7 - port 8080". A file that appears, vanishes or is touched therefore makes
// the next run read the database again.
std::string sourceOf(const MakeOptions& options) {
    std::string source;
    for (const std::string* path : {&options.locations, &options.translations}) {
        struct stat info {};
        if (stat(path->c_str(), &info) == 0) {
            source += std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) +
                      '.' + std::to_string(info.st_mtim.tv_nsec) + ' ';
        } else {
            source += "- ";
        }
    }
    return source + "port " + std::to_string(options.port);
}

// A missing or unreadable file gives an empty record. Its empty source equals no result of
// sourceOf(), which ends in the port at the least, so the first make goes ahead.
Record readRecord(const std::string& catalogue) {
    Record record;
    std::ifstream file(catalogue + '/' + kRecordFile, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with(kSourcePrefix)) {
            record.source = line.substr(std::strlen(kSourcePrefix));
        } else if (!line.empty() && line.front() != '#') {
            // The key is what stands before the tab: "RU 55.7558,37.6173" out of "RU
            // 55.7558,37.6173<tab>Россия/Москва.m3u". A line without a tab is a key as a whole,
            // since substr() takes npos as "to the end".
            record.keys.insert(line.substr(0, line.find('\t')));
            record.lines.push_back(line);
        }
    }
    return record;
}

// The header and the source line are made afresh, and the place lines follow in the order they
// were read or added. Other lines starting with "#" were not kept by readRecord(), so notes added
// there by hand are lost here.
bool writeRecord(const std::string& catalogue, const Record& record, QString& error) {
    std::string text = kRecordHeader;
    text += kSourcePrefix + record.source + '\n';
    for (const std::string& line : record.lines) {
        text += line + '\n';
    }
    settings::ReplacingFile file(catalogue + '/' + kRecordFile);
    if (!file.isOpen() || !file.write(text.data(), text.size()) || !file.commit()) {
        error =
            QStringLiteral("Не удалось записать «%1/%2»: %3")
                .arg(fromBytes(catalogue), QLatin1String(kRecordFile), catalogue::errorText(errno));
        return false;
    }
    return true;
}

// Asks about the name itself, not what it leads to: a symbolic link whose target is gone still
// counts as taken.
bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A folder that is there, or made now.
bool ensureFolder(const std::string& path) {
    // stat() follows links, so a link to a folder serves as a folder.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        // stat() succeeded and so left no error behind; callers build their message from errno,
        // which must be set here.
        errno = ENOTDIR;
        return false;
    }
    // EEXIST is success, as another process may have made the folder between the two calls.
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// write() may take only part of the text, so the loop goes on from where the last call stopped. An
// empty text succeeds without any call.
bool writeAll(int fd, const std::string& text, int& error) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal interrupted the call before anything was written; the same part is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A result of 0 sets no errno, so it is reported as a full disk; going on instead
            // could loop forever.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A name beside path, unique to this process, that the catalogue's lists never show (".").
std::string temporaryName(const std::string& path) {
    static const std::string process = std::to_string(getpid());
    static unsigned counter = 0;
    const auto slash = path.rfind('/');
    // For process 4321 and the first call, "Россия/Москва.m3u" becomes
    // "Россия/.Москва.m3u.new-4321-1". A path without a slash works too: npos + 1 is 0, so the
    // folder part is empty and the name is the whole path.
    return path.substr(0, slash + 1) + '.' + path.substr(slash + 1) + ".new-" + process + '-' +
           std::to_string(++counter);
}

// A new file with the whole text, or none at all: a failure removes what was begun.
bool writeNew(const std::string& path, const std::string& text, int& error) {
    // O_EXCL refuses a name that exists, so nobody's file is overwritten, and the unlink() calls
    // below remove only what this call made.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const bool written = writeAll(fd, text, error);
    // Some file systems report a failed write only at close(). When writing had failed already,
    // its error is kept, being the earlier cause.
    if (close(fd) != 0 && written) {
        error = errno;
        unlink(path.c_str());
        return false;
    }
    if (!written) {
        unlink(path.c_str());
    }
    return written;
}

// The catalogue folder, with the folders on its way.
bool ensureCatalogueFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        // Callers read errno, while the library reports through its own error code, so the number
        // is handed over.
        errno = error.value();
        return false;
    }
    return ensureFolder(path);
}

// The whole text under a temporary name beside path, then renamed over it: a failure leaves
// nothing of it. Not synced: a catalogue of thousands of playlists would take seconds.
bool writeWhole(const std::string& path, const std::string& text, int& error) {
    // The temporary name lies in the same folder, thus on the same file system, without which
    // rename() could not work.
    const std::string temporary = temporaryName(path);
    if (!writeNew(temporary, text, error)) {
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Errors are dropped: this clears up after a failure that the caller is already dealing with.
void removeFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Replaced whole and synced, for a single place.
bool writeSynced(const std::string& path, const std::string& text, QString& error) {
    settings::ReplacingFile file(path);
    if (!file.isOpen() || !file.write(text.data(), text.size()) || !file.commit()) {
        error = QStringLiteral("Не удалось записать «%1»: %2")
                    .arg(fromBytes(path), catalogue::errorText(errno));
        return false;
    }
    return true;
}

// Builds a line such as "RU 55.7558,37.6173<tab>Россия/Москва.m3u". readRecord() splits it at the
// tab, and removePlace() looks for the part from the tab on, so the three must agree on the
// format.
std::string recordLine(const std::string& key, const std::string& country,
                       const std::string& locality) {
    return key + '\t' + country + '/' + locality + ".m3u";
}

// The address stands alone on the first line, where addPlace() reads it back to tell whether a
// playlist is for the same place.
std::string playlistText(const Place& place, int port) {
    return places::forecastAddress(place.latitude, place.longitude, port) + '\n';
}

// A country new to the catalogue: its folder made under a temporary name, then renamed into
// place, so that the lists never show a part of it and a failure leaves nothing. Saves a
// rename and a look-up per playlist.
bool writeNewCountry(const MakeOptions& options, const std::vector<const Place*>& places,
                     MakeReport& report) {
    // The list must not be empty, and its places must share one country, as the first one names
    // the folder.
    const std::string folder = options.catalogue + '/' + places.front()->country;
    const std::string temporary = temporaryName(folder);
    if (mkdir(temporary.c_str(), 0777) != 0) {
        report.error = QStringLiteral("Не удалось создать папку «%1»: %2")
                           .arg(fromBytes(folder), systemError(errno));
        return false;
    }
    for (const Place* place : places) {
        int error = 0;
        // Names must differ within the country: writeNew() refuses a second file of the same name,
        // which would fail the whole folder.
        if (!writeNew(temporary + '/' + place->locality + ".m3u",
                      playlistText(*place, options.port), error)) {
            report.error =
                QStringLiteral("Не удалось записать «%1/%2.m3u»: %3")
                    .arg(fromBytes(folder), fromBytes(place->locality), systemError(error));
            removeFolder(temporary);
            return false;
        }
    }
    // rename() puts a folder over an empty one, but fails on one that has files in it or on a
    // plain file.
    if (rename(temporary.c_str(), folder.c_str()) != 0) {
        // Made by someone else meanwhile: written playlist by playlist instead.
        qCInfo(lcWorld) << "country folder appeared meanwhile:" << folder.c_str();
        removeFolder(temporary);
        // False with report.error still empty tells writeCountry() to go on playlist by playlist;
        // false with an error set tells it to stop.
        return false;
    }
    // Counted only now, since none of the playlists was in the catalogue before the rename.
    report.written += static_cast<int>(places.size());
    return true;
}

// The places of one country that the record does not name yet, written and then recorded;
// a name taken in the catalogue is left as it is.
void writeCountry(const MakeOptions& options, const std::vector<const Place*>& places,
                  Record& record, MakeReport& report) {
    const std::string folder = options.catalogue + '/' + places.front()->country;
    // makeCatalogue() has put the places' keys into the record before this call. Each place must
    // leave here with its line added, or with its key taken out again, so that keys and lines name
    // the same places.
    const auto recordAll = [&] {
        for (const Place* place : places) {
            record.lines.push_back(recordLine(place->key, place->country, place->locality));
        }
    };
    struct stat info {};
    // Only a name that is certainly free takes the quick way. A dangling link is found by lstat()
    // and goes on to ensureFolder().
    if (lstat(folder.c_str(), &info) != 0 && errno == ENOENT) {
        if (writeNewCountry(options, places, report)) {
            recordAll();
            return;
        }
        if (!report.error.isEmpty()) {
            for (const Place* place : places) {
                record.keys.erase(place->key);
            }
            return;
        }
    }
    if (!ensureFolder(folder)) {
        // A file of the user's bears the country's name: the country is left out, unrecorded.
        qCInfo(lcWorld) << "country folder not made:" << folder.c_str() << std::strerror(errno);
        for (const Place* place : places) {
            record.keys.erase(place->key);
        }
        return;
    }
    for (const Place* place : places) {
        const std::string path = folder + '/' + place->locality + ".m3u";
        // After the first failure nothing more is written, but the loop runs on to take back the
        // keys of the places left, so that the next run tries them again.
        if (!report.error.isEmpty()) {
            record.keys.erase(place->key);
            continue;
        }
        // A playlist found here is not touched, yet it gets its line below like a written one. If
        // the user deletes it later, it is not made again.
        if (exists(path)) {
            ++report.keptUsers;
        } else {
            int error = 0;
            if (!writeWhole(path, playlistText(*place, options.port), error)) {
                report.error = QStringLiteral("Не удалось записать «%1»: %2")
                                   .arg(fromBytes(path), systemError(error));
                record.keys.erase(place->key);
                continue;
            }
            ++report.written;
        }
        record.lines.push_back(recordLine(place->key, place->country, place->locality));
    }
}

}  // namespace

// The coordinates are compared as text, so two places whose coordinates are written alike share a
// key. makeCatalogue() tells them apart by a number.
std::string placeKey(const std::string& isoCode, double latitude, double longitude) {
    return (isoCode.empty() ? std::string("--") : isoCode) + ' ' +
           places::coordinatesText(latitude, longitude);
}

MakeReport makeCatalogue(const MakeOptions& options) {
    MakeReport report;
    Record record = readRecord(options.catalogue);
    const std::string source = sourceOf(options);
    // The early return comes before the database or the catalogue folder is touched, so an
    // unchanged run costs two stat() calls and reading the record. A playlist deleted since is not
    // noticed here, nor would it be written again.
    if (!options.force && record.source == source) {
        report.ok = true;
        report.upToDate = true;
        return report;
    }

    Translations translations;
    std::string why;
    // Without translations the run goes on, and the reason is passed on as a warning that does not
    // affect ok.
    if (!translations.load(options.translations, why)) {
        report.warning = QStringLiteral(
                             "Нет русских названий из «%1» (%2): названия остаются "
                             "английскими.")
                             .arg(fromBytes(options.translations), fromBytes(why));
    }
    World world;
    if (!readWorld(options.locations, translations, world, report.error)) {
        return report;
    }
    report.countries = world.countries;
    report.places = static_cast<int>(world.places.size());
    report.translated = world.translatedNames;

    if (!ensureCatalogueFolder(options.catalogue)) {
        report.error = QStringLiteral("Не удалось создать папку каталога «%1»: %2")
                           .arg(fromBytes(options.catalogue), systemError(errno));
        return report;
    }
    // Counts the places per key, in the database's order. Three places at "RU 55.7558,37.6173" get
    // that key, then the same with " #2" and " #3". The numbers depend on that order: if it
    // changes, a number may point to another of the three.
    std::map<std::string, int> seen;
    for (Place& place : world.places) {
        place.key = placeKey(place.isoCode, place.latitude, place.longitude);
        const int n = ++seen[place.key];
        if (n > 1) {
            place.key += " #" + std::to_string(n);
        }
    }
    // Each turn takes one run of neighbours with the same country, and the loop ends early once a
    // country has failed. A country split into two runs still works: the second finds its folder
    // there and adds to it.
    for (auto begin = world.places.begin();
         begin != world.places.end() && report.error.isEmpty();) {
        auto end = begin;
        std::vector<const Place*> country;
        while (end != world.places.end() && end->country == begin->country) {
            // insert() both asks and marks: it says false for a key the record had already, which
            // covers places written earlier and places the user removed.
            if (record.keys.insert(end->key).second) {
                // These pointers lead into world.places, which must not grow or be reordered until
                // writeCountry() has returned.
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
        // The new fingerprint is taken over only when every country went through; otherwise the
        // next run would take the changed database for finished and skip the places left.
        record.source = source;
    }
    QString recordError;
    // The record is written after a failure too, and its own error is reported only when there is
    // no earlier one to hide.
    if (!writeRecord(options.catalogue, record, recordError) && report.error.isEmpty()) {
        report.error = recordError;
    }
    report.ok = report.error.isEmpty();
    return report;
}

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
    const std::string folder = catalogue + '/' + report.country;
    const std::string address = places::forecastAddress(latitude, longitude, port);
    const std::string coordinates = places::coordinatesText(latitude, longitude);

    // Names to try, in order: the plain one, the one with the region, then numbers 2 to 99 added
    // to the last of these. With a region that makes 100 names at most, without one 99.
    QStringList candidates{localityName};
    const QString withRegion =
        validName(localityName + QStringLiteral(" (") + region + QLatin1Char(')'));
    // An empty region would otherwise give a name with empty brackets.
    if (!validName(region).isEmpty() && withRegion != localityName) {
        candidates.append(withRegion);
    }
    const QString numbered = candidates.back();
    for (int number = 2; number < 100; ++number) {
        candidates.append(numberedName(numbered, number));
    }
    std::string path;
    for (const QString& candidate : candidates) {
        path = folder + '/' + candidate.toStdString() + ".m3u";
        // The search ends at the first free name; names further down the list are not looked at.
        if (!exists(path)) {
            report.locality = candidate.toStdString();
            break;
        }
        // The same place under this name already: nothing to write.
        std::ifstream file(path, std::ios::binary);
        std::string firstLine;
        std::getline(file, firstLine);
        if (!firstLine.empty() && firstLine.back() == '\r') {
            firstLine.pop_back();
        }
        // Both sides are coordinates written as text, so the port or the form of the address does
        // not matter. A file that is for another place just sends the loop to the next name.
        if (places::coordinatesOfAddress(firstLine) == coordinates) {
            report.locality = candidate.toStdString();
            report.existed = true;
            report.ok = true;
            return report;
        }
    }
    // Still empty only when every candidate was taken by something else.
    if (report.locality.empty()) {
        report.error = QStringLiteral("В папке «%1» заняты все названия для «%2».")
                           .arg(countryName, localityName);
        return report;
    }
    // Folders are made only once a name is settled, so a refused place leaves no empty folder
    // behind.
    if (!ensureCatalogueFolder(catalogue) || !ensureFolder(folder)) {
        report.error = QStringLiteral("Не удалось создать папку «%1»: %2")
                           .arg(fromBytes(folder), systemError(errno));
        return report;
    }
    if (!writeSynced(path, address + '\n', report.error)) {
        return report;
    }
    Record record = readRecord(catalogue);
    const std::string key = placeKey(isoCode.toStdString(), latitude, longitude);
    // A place that was removed and is now added again has its key here already and keeps its old
    // line, even if it got another name this time.
    if (!record.keys.contains(key)) {
        record.lines.push_back(recordLine(key, report.country, report.locality));
        QString recordError;
        if (!writeRecord(catalogue, record, recordError)) {
            // The playlist is there; only a later make might not know it.
            qCInfo(lcWorld) << recordError;
        }
    }
    report.ok = true;
    return report;
}

// The database's countries, ISO code and folder name, read once per database: a lookup gives up
// to ten places.
std::vector<std::pair<std::string, std::string>> databaseCountries(
    const std::string& locations, const std::string& translations) {
    static std::mutex mutex;
    static std::map<std::string, std::vector<std::pair<std::string, std::string>>> cache;
    // Held while the database is read, so a second thread asking for the same files waits for the
    // result instead of reading them too.
    const std::lock_guard lock(mutex);
    const std::string key = locations + '\n' + translations;
    auto countries = cache.find(key);
    if (countries == cache.end()) {
        Translations russian;
        std::string why;
        if (!russian.load(translations, why)) {
            qCInfo(lcWorld) << "no translations:" << why.c_str();
        }
        // Whatever the read yields is kept, also after a failure, so the same two paths are not
        // read again while the process runs.
        std::vector<std::pair<std::string, std::string>> names;
        QString error;
        if (!readCountryNames(locations, russian, names, error)) {
            qCInfo(lcWorld) << error;
        }
        countries = cache.emplace(key, std::move(names)).first;
    }
    // The result is a copy, made before the lock is let go, so callers can walk through it without
    // holding anything.
    return countries->second;
}

QString countryFolderFor(const FoundPlace& place, const std::string& locations,
                         const std::string& translations) {
    // Without a code there is nothing to match, and the database is not read. A code it does not
    // know falls through to the geocoding's name, which may turn out empty; addFoundPlace() has a
    // folder for that case.
    if (!place.countryCode.isEmpty()) {
        for (const auto& [isoCode, name] : databaseCountries(locations, translations)) {
            if (QString::fromStdString(isoCode) == place.countryCode) {
                return QString::fromStdString(name);
            }
        }
    }
    return validName(place.country);
}

AddReport addFoundPlace(const std::string& catalogue, const FoundPlace& place, int port,
                        const std::string& locations, const std::string& translations) {
    QString country = countryFolderFor(place, locations, translations);
    if (country.isEmpty()) {
        country = QStringLiteral("Другие места");
    }
    return addPlace(catalogue, country, place.countryCode, place.name, place.region, place.latitude,
                    place.longitude, port);
}

bool removePlace(const std::string& catalogue, const std::string& country,
                 const std::string& locality, QString& error, const std::string& locations,
                 const std::string& translations) {
    // Both names become parts of a path that is deleted. A slash, "." or ".." could make it lead
    // out of the country's folder, and an empty name would shorten it.
    const auto unsafe = [](const std::string& name) {
        return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos;
    };
    if (unsafe(country) || unsafe(locality)) {
        error = QStringLiteral("Название не может быть пустым или содержать «/».");
        return false;
    }
    const std::string folder = catalogue + '/' + country;
    const std::string playlist = locality + ".m3u";
    const std::string path = folder + '/' + playlist;
    std::string address;
    // The playlist is read before anything changes: its address is the source of the coordinates
    // for the record, and a playlist that is not there ends the call here.
    try {
        address = catalogue::ReadForecastAddress(country, playlist, catalogue);
    } catch (const catalogue::PlaylistError& failure) {
        const bool missing = failure.errorNumber() == 2 || failure.errorNumber() == 3;
        error = missing ? QStringLiteral("В стране «%2» нет населённого пункта «%1».")
                              .arg(fromBytes(locality), fromBytes(country))
                        : QStringLiteral("Не удалось прочитать «%1»: %2.")
                              .arg(fromBytes(path), fromBytes(failure.what()));
        return false;
    }
    Record record = readRecord(catalogue);
    // The tab in front makes the whole country name count: "<tab>Гвинея/Боке.m3u" does not match a
    // line that ends in "<tab>Новая Гвинея/Боке.m3u".
    const std::string recorded = '\t' + country + '/' + playlist;
    const bool known =
        std::any_of(record.lines.begin(), record.lines.end(),
                    [&](const std::string& line) { return line.ends_with(recorded); });
    const std::string coordinates = places::coordinatesOfAddress(address);
    // Without coordinates no key can be made, so such a playlist is deleted without a line in the
    // record.
    if (!known && !coordinates.empty()) {
        // The same mark that placeKey() uses for a place without a code; it stays when the
        // database has no country of this name.
        std::string isoCode = "--";
        for (const auto& [code, name] : databaseCountries(locations, translations)) {
            if (name == country) {
                isoCode = code;
            }
        }
        record.lines.push_back(isoCode + ' ' + coordinates + recorded);
        if (!writeRecord(catalogue, record, error)) {
            return false;  // removed, it could come back: keep it
        }
    }
    // If this fails, the place is in the record and the playlist still there; a second try finds
    // the line and goes straight to deleting.
    if (unlink(path.c_str()) != 0) {
        error =
            QStringLiteral("Не удалось удалить «%1»: %2").arg(fromBytes(path), systemError(errno));
        return false;
    }
    // rmdir() removes only an empty folder, so it does the check itself. A folder with files left
    // is the usual case and passes silently; any other failure is only logged, because the
    // playlist is gone already.
    if (rmdir(folder.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST) {
        qCInfo(lcWorld) << "country folder kept:" << folder.c_str() << std::strerror(errno);
    }
    return true;
}

}  // namespace world
