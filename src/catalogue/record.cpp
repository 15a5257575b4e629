// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/record.h"

#include <cstring>
#include <fstream>

#include "catalogue/playlist_files.h"
#include "places/coordinates.h"

namespace catalogue {
namespace {

constexpr const char* kRecordHeader =
    "# Brisolt's world catalogue: the places that brisolt-catalogue has written here, or found\n"
    "# here already. A place named here is never written again, so that one the user removed\n"
    "# stays removed. Each line: the place's country code and coordinates, a tab, its playlist.\n";
constexpr const char* kSourcePrefix = "# made from: ";

}  // namespace

std::string placeKey(const std::string& isoCode, double latitude, double longitude) {
    return placeMark(isoCode, places::coordinatesText(latitude, longitude));
}

std::string placeMark(const std::string& isoCode, const std::string& coordinates) {
    return (isoCode.empty() ? std::string("--") : isoCode) + ' ' + coordinates;
}

Record readRecord(const std::string& catalogue) {
    Record record;
    std::ifstream file(catalogue + '/' + kRecordFile, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with(kSourcePrefix)) {
            record.source = line.substr(std::strlen(kSourcePrefix));
        } else if (!line.empty() && line.front() != '#') {
            record.keys.insert(line.substr(0, line.find('\t')));
            record.lines.push_back(line);
        }
    }
    return record;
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
