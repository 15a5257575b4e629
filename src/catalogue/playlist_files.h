// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

// Files of the catalogue written whole or not at all, so that a failure (a full disk) leaves no
// part of a playlist, and folders made as they are needed.
namespace catalogue {

// Whether anything bears the name, a link that leads nowhere too.
bool entryExists(const std::string& path);

// A folder that is there, or made now; false, with errno set, when neither.
bool ensureFolder(const std::string& path);

// The catalogue folder, with the folders on its way; false, with errno set, when not.
bool ensureCatalogueFolder(const std::string& path);

// A name beside path, unique to this process, that the catalogue's lists never show (".").
std::string temporaryName(const std::string& path);

// A new file with the whole text, or none at all: a failure removes what was begun.
bool writeNew(const std::string& path, const std::string& text, int& error);

// The whole text under a temporary name beside path, then given path's name only where no file
// bears it (settings::moveToFreeName()): a failure leaves nothing of it, and a file that someone
// else put there meanwhile stays theirs (false, EEXIST). Not synced: a catalogue of thousands of
// playlists would take seconds.
bool writeWhole(const std::string& path, const std::string& text, int& error);

// The whole text under a temporary name beside path, then renamed over it: a failure leaves the
// file before as it was. Not synced, as writeWhole().
bool replaceWhole(const std::string& path, const std::string& text, int& error);

// Replaced whole and synced, for a single file; false, with the reason for the user in error,
// when it can't be.
bool writeSynced(const std::string& path, const std::string& text, QString& error);

// writeSynced() for a file that must be new: false, with error, also when path was taken
// meanwhile (errno EEXIST), which is left as it is.
bool writeNewSynced(const std::string& path, const std::string& text, QString& error);

// The folder and whatever in it can be removed.
void removeFolder(const std::string& folder);

}  // namespace catalogue
