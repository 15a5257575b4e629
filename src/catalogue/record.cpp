// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "catalogue/error_text.h"
#include "catalogue/playlist_files.h"
#include "places/coordinates.h"
#include "settings/regular_file.h"

namespace catalogue {
namespace {

// Turns the catalogue's record file into a Record and back. readRecord() splits the text into the
// source, the set of keys to look places up in and the lines as they stood; writeRecord() puts out
// this fixed header, the source and the lines, so other comments in the file are not carried over.
// The keys are not written: a new place has to be appended to lines to be kept. placeMark() and
// recordLine() give the two halves of a line their form.
constexpr const char* kRecordHeader =
    "# Brisolt's world catalogue: the places that brisolt-catalogue has written here, or found\n"
    "# here already. A place named here is never written again, so that one the user removed\n"
    "# stays removed. Each line: the place's country code and coordinates, a tab, its playlist.\n";
// It starts with "#" like a comment, so readRecord() has to look for it before it skips comments.
constexpr const char* kSourcePrefix = "# made from: ";

// The message tells the user that the catalogue was not changed, so a caller that gets it must not
// write anything.
QString unreadable(const std::string& path, const QString& why) {
    return QStringLiteral(
               "Не удалось прочитать «%1», список мест, записанных в каталог и удалённых из него: "
               "%2. Каталог не изменён, чтобы удалённые места не вернулись.")
        .arg(fromBytes(path), why);
}

}  // namespace

std::string placeKey(const std::string& isoCode, double latitude, double longitude) {
    return placeMark(isoCode, places::coordinatesText(latitude, longitude));
}

std::string placeMark(const std::string& isoCode, const std::string& coordinates) {
    // Without the "--" a mark would begin with a space.
    return (isoCode.empty() ? std::string("--") : isoCode) + ' ' + coordinates;
}

bool readRecord(const std::string& catalogue, Record& record, QString& error) {
    record = Record();
    const std::string path = catalogue + '/' + kRecordFile;
    std::string text;
    if (!settings::readRegularFile(path, kMaxRecordBytes, text)) {
        struct stat info {};
        // Kept because lstat() below overwrites errno. ENOENT from the read may mean no entry at
        // all or a link that leads nowhere; lstat(), which doesn't follow links, tells them apart.
        const int reason = errno;
        if (lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            return true;  // none yet
        }
        // If lstat() failed, info is still all zeros and is not taken for a link.
        const QString why = reason == ENOENT && S_ISLNK(info.st_mode)
                                ? QStringLiteral("это ссылка на файл, которого нет")
                                : errorText(reason);
        error = unreadable(path, why);
        return false;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // A last line without a newline counts as well: start then becomes size + 1 and the
            // loop ends.
            end = text.size();
        }
        // The newline is not counted: 4096 bytes pass, 4097 are refused. The record is emptied
        // then, so that no half of it is used.
        if (end - start > kMaxRecordLine) {
            error = unreadable(path,
                               QStringLiteral("в нём строка длиннее %1 байт").arg(kMaxRecordLine));
            record = Record();
            return false;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with(kSourcePrefix)) {
            record.source = line.substr(std::strlen(kSourcePrefix));
        } else if (!line.empty() && line.front() != '#') {
            // "RU 55.7558,37.6173\tРоссия/Москва.m3u" gives the key "RU 55.7558,37.6173". A line
            // without a tab is a key as a whole, since substr() takes npos as "to the end".
            record.keys.insert(line.substr(0, line.find('\t')));
            record.lines.push_back(line);
        }
    }
    return true;
}

bool writeRecord(const std::string& catalogue, const Record& record, QString& error) {
    std::string text = kRecordHeader;
    text += kSourcePrefix + record.source + '\n';
    for (const std::string& line : record.lines) {
        text += line + '\n';
    }
    return writeSynced(catalogue + '/' + kRecordFile, text, error);
}

std::string recordLine(const std::string& key, const std::string& country,
                       const std::string& locality) {
    return key + '\t' + country + '/' + locality + ".m3u";
}

}  // namespace catalogue
