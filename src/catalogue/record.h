// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstddef>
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

// Bounds of a record that is one: a world catalogue's is a few hundred kilobytes, its lines a
// few hundred bytes.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{32} * 1024 * 1024;
inline constexpr std::size_t kMaxRecordLine = 4096;

// The record of the catalogue, empty when there is none. False, with the reason for the user in
// error, when one is there but can't be read: no regular file (a folder, a FIFO, a device, a link
// that leads nowhere), not readable, or beyond the bounds. Nothing may then be written on the
// strength of it, or the places it names, removed ones among them, would come back.
bool readRecord(const std::string& catalogue, Record& record, QString& error);

// Replaces the record whole; false, with the reason for the user in error, when it can't.
bool writeRecord(const std::string& catalogue, const Record& record, QString& error);

// "key\tcountry/locality.m3u"
std::string recordLine(const std::string& key, const std::string& country,
                       const std::string& locality);

}  // namespace catalogue
