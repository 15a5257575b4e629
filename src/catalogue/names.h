// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

// The names of the folders and playlists that the catalogue's makers write.
namespace catalogue {

// Text from outside (a geocoding answer, the location database) as it may be shown, printed,
// logged and spoken: control characters (C0, C1) and format characters (bidirectional
// overrides, zero-width ones) go, which could move a terminal's cursor or turn a text around;
// line breaks and other blanks become single spaces, blanks at either end go.
QString plainText(const QString& text);

// The name made fit for a catalogue folder or playlist: plainText(), every "." left out (it
// would cut a locality's name and makes a country's folder no country), "/" and "\" made "-",
// and the name cut to kMaxNameCharacters characters, so that "data/<country>/<locality>.m3u"
// stays within the catalogue's 259, and to kMaxNameBytes bytes of UTF-8, so that
// ".<name>.m3u" with a temporary file's suffix stays within the file system's 255. Empty when
// nothing is left.
inline constexpr int kMaxNameCharacters = 120;
inline constexpr int kMaxNameBytes = 200;
QString validName(const QString& name);

// "name N", the name cut first where both would exceed either bound.
QString numberedName(const QString& name, int number);

// A name that stays within its folder, as the names a user gives for a country or a locality
// must: not empty, not "." or "..", no "/".
bool staysInFolder(const std::string& name);

}  // namespace catalogue
