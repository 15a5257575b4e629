// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <set>
#include <string>
#include <vector>

// The record of the places made in a catalogue, so that a catalogue the user has changed keeps
// every change: a place named there is never written again, and one the user removed stays
// removed.
namespace catalogue {

// In the catalogue folder; its "." keeps it from being listed as a country. Each line after the
// comments is a place's key (see placeKey()), a tab and the playlist it was written as (or found
// as).
inline constexpr const char* kRecordFile = ".catalogue-made";

// A place's mark in the record: its country's ISO code ("--" for none) and its coordinates,
// "RU 55.7558,37.6173", so that a name changed by a newer translation or by the user is still the
// same place. The n-th place of the database with the same mark gets " #n". The coordinates are
// written as places::coordinatesText() writes them.
std::string placeKey(const std::string& isoCode, double latitude, double longitude);
// The same for coordinates already written, "55.7558,37.6173".
std::string placeMark(const std::string& isoCode, const std::string& coordinates);

struct Record {
    std::string source;  // what the catalogue was last made from, in its maker's words
    std::set<std::string> keys;
    std::vector<std::string> lines;  // as read, to be written again
};

// The record of the catalogue; empty when there is none.
Record readRecord(const std::string& catalogue);

// Replaces the record whole; false, with the reason for the user in error, when it can't.
bool writeRecord(const std::string& catalogue, const Record& record, QString& error);

// "key\tcountry/locality.m3u"
std::string recordLine(const std::string& key, const std::string& country,
                       const std::string& locality);

}  // namespace catalogue
